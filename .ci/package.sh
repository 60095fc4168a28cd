#!/usr/bin/env bash
# The Debian package test: builds the .deb with cpack, installs it into this
# machine, runs the sphere example from the installed copy, reads every
# installed manual page, and purges the package again. It needs root (or
# sudo) and the tools .ci/run installs (dpkg-dev, man-db, file); without
# root it reports itself skipped, so that nothing passes unseen.
#
#   bash .ci/package.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${1:-build}

# shellcheck source=common.sh
source .ci/common.sh

tests=(ctest --test-dir "$build" -L package --output-on-failure)
if [ "$(id -u)" -eq 0 ]; then
    EVOLVO_PACKAGE_TEST=1 "${tests[@]}"
elif command -v sudo >/dev/null; then
    as_root env EVOLVO_PACKAGE_TEST=1 "${tests[@]}"
else
    "${tests[@]}"
fi
