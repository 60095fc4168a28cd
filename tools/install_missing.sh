#!/usr/bin/env bash
# Installs, through apt-get, what a fresh Debian machine lacks for a job:
#   tools/install_missing.sh build   the programs (compiler, CMake, Eigen, RE2)
#                                    and gnuplot, which draws the examples' and
#                                    evolvo-plot's pictures
#   tools/install_missing.sh test    the programs and every test (GoogleTest,
#                                    ngspice)
#   tools/install_missing.sh ci      the tests and CI's stages (the package
#                                    tools, man)
# Nothing happens when everything is there. Without root and without sudo it
# names what is missing and ends with status 1.
set -euo pipefail

job=${1:-}
case $job in build | test | ci) ;; *)
    echo "usage: $(basename "$0") build|test|ci" >&2
    exit 2
    ;;
esac

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
# The second strategy's linear algebra (header-only).
[ -e /usr/include/eigen3/Eigen/Core ] || missing+=(libeigen3-dev)
# evolvo-sim's regular expressions, in linear time; found through pkg-config.
[ -e /usr/include/re2/re2.h ] || missing+=(libre2-dev)
command -v pkg-config >/dev/null || missing+=(pkg-config)
# The examples and evolvo-plot draw their pictures with gnuplot: the README's
# first command ends with them.
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
if [ "$job" != build ]; then
    [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
    # The filter-fit example runs a real circuit simulator.
    command -v ngspice >/dev/null || missing+=(ngspice)
fi
if [ "$job" = ci ]; then
    # The package stage: cpack's Debian generator computes the dependencies
    # with dpkg-shlibdeps, the pages are read by man, and file is what
    # dpkg-shlibdeps and cpack use to tell programs from other files.
    command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
    command -v man >/dev/null || missing+=(man-db)
    command -v file >/dev/null || missing+=(file)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "$(basename "$0"): missing ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
    exit 1
fi
echo "Installing ${missing[*]} ..."
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
