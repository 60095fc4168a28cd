#!/usr/bin/env bash
# The Debian package as a user meets it: built with cpack -G DEB in a build
# folder of its own, installed into this machine with apt-get, the sphere
# example run from the installed copy in a scratch directory with the
# installed evolvo, its journal printed by the installed evolvo-journal-csv,
# every installed manual page read by man, every document and picture the
# installed README links found beside it, then the package purged again and
# every one of its files checked gone.
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
#
# It needs root and changes the machine, so it runs only when asked to:
# EVOLVO_PACKAGE_TEST=1 (.ci/package.sh sets it). Otherwise, without root, or
# where dpkg leaves manual pages or documentation out (a minimized image), it
# reports skipped (status 77) and says why.
# EVOLVO_TEST_KEEP=1 keeps the scratch directory (/tmp/evolvo-package-test.*).
set -uo pipefail

source_dir=${1:?source directory}
build=${2:?build directory for the package}
version=${3:?project version}
package=evolvo
programs=(evolvo peakprobe evolvo-sim evolvo-fit evolvo-plot evolvo-journal-csv)
doc=/usr/share/doc/$package
man_dir=/usr/share/man/man1

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ "${EVOLVO_PACKAGE_TEST:-}" = 1 ] ||
    skip "installs the package into this machine as root; set EVOLVO_PACKAGE_TEST=1 (.ci/package.sh does)"
[ "$(id -u)" -eq 0 ] || skip "needs root to install the package"
for tool in cmake cpack dpkg dpkg-deb apt-get man gzip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (.ci/run installs it)"
done
# A minimized image tells dpkg to leave these out; the pages could not be read.
if grep -qsE '^path-exclude=?\s*/usr/share/(man|doc)/' /etc/dpkg/dpkg.cfg.d/*; then
    skip "dpkg is told to leave out manual pages or documentation: $(grep -lsE \
        '^path-exclude=?\s*/usr/share/(man|doc)/' /etc/dpkg/dpkg.cfg.d/* | tr '\n' ' ')"
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
    fail "the package $package is installed already; not ours to replace (apt-get purge $package)"
fi
for program in "${programs[@]}"; do
    [ ! -e "/usr/bin/$program" ] || fail "/usr/bin/$program exists already, from no package of ours"
done

scratch=$(mktemp -d /tmp/evolvo-package-test.XXXXXX)
installed=0
evolvo_pid=

# Whatever a failed step left: the run and its simulator, and the package.
clean_up() {
    if [ -n "$evolvo_pid" ] && kill -0 "$evolvo_pid" 2>/dev/null; then
        kill -KILL "$evolvo_pid" 2>/dev/null
    fi
    local pid
    if [ -f "$scratch/sphere/simulator.pid" ]; then
        pid=$(cat "$scratch/sphere/simulator.pid")
        grep -qs simulator.sh "/proc/$pid/cmdline" && kill -KILL "$pid"
    fi
    if [ "$installed" -eq 1 ]; then
        echo "removing the package left installed by the failed test"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" >/dev/null
    fi
    [ -n "${EVOLVO_TEST_KEEP:-}" ] || rm -rf "$scratch"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Only what a user builds: no test suite, no benchmark.
build_package() {
    echo "=== building the package in $build"
    rm -rf "$build"
    cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVOLVO_TESTS=OFF \
        -DEVOLVO_BENCH=OFF >"$scratch/configure.log" 2>&1 ||
        { cat "$scratch/configure.log"; fail "cmake could not configure $build"; }
    cmake --build "$build" -j"$(nproc)" >"$scratch/build.log" 2>&1 ||
        { cat "$scratch/build.log"; fail "the build failed"; }
    (cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 ||
        { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
    debs=("$build"/"${package}"_*.deb)
    if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        fail "not one ${package}_*.deb in $build"
    fi
    deb=${debs[0]}
    echo "made $(basename "$deb")"
}

field() { dpkg-deb -f "$deb" "$1"; }

# dpkg's progress lines, each drawn over the last, say nothing in a log.
quiet() { tr '\r' '\n' | { grep -v -e '^(Reading database' -e '^debconf: delaying' -e '^$' || :; }; }

check_control() {
    echo "=== the control fields"
    dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Suggests Section
    [ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
    [ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
        fail "Architecture is '$(field Architecture)'"
    [ -n "$(field Maintainer)" ] || fail "no Maintainer"
    [ "$(field Suggests)" = "gnuplot, ngspice" ] || fail "Suggests is '$(field Suggests)'"
    local depends names
    depends=$(field Depends)
    names=$(tr -s ',|' '\n' <<<"$depends" | awk '{ print $1 }')
    for library in libc6 libstdc++6 libgcc-s1; do
        grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
    done
    # evolvo-sim's regular expressions, by whatever soname the release has.
    grep -qxE 'libre2-[0-9]+' <<<"$names" || fail "Depends lacks RE2's library: $depends"
    if grep -qxE 'gnuplot.*|ngspice|python3' <<<"$names"; then
        fail "gnuplot, ngspice or python3 required: $depends"
    fi
    # Only evolvo-journal-csv needs it.
    [ "$(field Recommends)" = "python3" ] || fail "Recommends is '$(field Recommends)'"
    # A summary line and a long description below it, which names every
    # program and both strategies.
    [ "$(field Description | wc -l)" -ge 3 ] || fail "no long description"
    local description word
    description=$(field Description | tr -s ' \n' ' ')
    for word in "${programs[@]}" "evolution strategy" "--strategy cma" \
        "covariance matrix adaptation"; do
        grep -qF -- "$word" <<<"$description" || fail "the description does not mention $word"
    done
}

# Nothing of the tests, the benchmark or the fuzzers; every program with its
# manual page; the documentation and the examples.
check_contents() {
    echo "=== the contents"
    dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' | sort >"$scratch/contents"
    local outside
    outside=$(grep -vE "^/(usr/|usr/bin/|usr/share/|usr/share/man/|$man_dir/|$doc/)" \
        "$scratch/contents" | grep -vE '^/usr/share/doc/$|^/$')
    [ -z "$outside" ] || fail "files outside bin, man and doc: $outside"
    if grep -E 'test_simulator|pauselog|instant_simulator|benchmark|fuzz' "$scratch/contents"; then
        fail "test, benchmark or fuzz programs are packaged"
    fi
    for program in "${programs[@]}"; do
        grep -qx "/usr/bin/$program" "$scratch/contents" || fail "/usr/bin/$program is missing"
    done
    local path
    while read -r path; do
        grep -qx "$man_dir/$(basename "$path").1.gz" "$scratch/contents" ||
            fail "$path has no manual page $man_dir/$(basename "$path").1.gz"
    done < <(grep -E '^/usr/bin/.' "$scratch/contents")
    for file in README.md examples/sphere/simulator.sh examples/gaussfit/simulator.sh \
        examples/filterfit/evolvo-sim.cfg examples/gaussfit/curve.awk examples/gaussfit/evolvo-fit.cfg; do
        grep -qx "$doc/$file" "$scratch/contents" || fail "$doc/$file is missing"
    done
    # Every document and picture the README links under docs/, under the
    # name its link gives (an anchor in the document left off).
    local linked links=0 pictures=0
    while read -r linked; do
        links=$((links + 1))
        [[ $linked == *.png ]] && pictures=$((pictures + 1))
        grep -qx "$doc/$linked" "$scratch/contents" || fail "the README links $linked, not packaged"
    done < <(grep -o '](docs/[^)]*)' "$source_dir/README.md" | sed 's/^](//; s/)$//; s/#.*//' | sort -u)
    [ "$pictures" -gt 0 ] || fail "no picture link found in README.md"
    [ "$links" -gt "$pictures" ] || fail "no document link found in README.md"
}

install_package() {
    echo "=== apt-get install ./$(basename "$deb")"
    (cd "$(dirname "$deb")" &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$(basename "$deb")") 2>&1 |
        quiet || fail "apt-get could not install the package"
    installed=1
    dpkg-query -L "$package" | sort >"$scratch/installed"
    echo "$(grep -c . "$scratch/installed") paths installed"
}

check_versions() {
    echo "=== --version"
    for program in "${programs[@]}"; do
        local line
        line=$("/usr/bin/$program" --version)
        echo "$line"
        [ "$line" = "$program $version" ] || fail "$program --version says '$line'"
    done
}

# Each page as man reads it, with its warnings; any warning fails.
check_pages() {
    echo "=== the manual pages"
    local page warnings
    while read -r page; do
        [ -f "$page" ] || continue
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
        LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^EXIT STATUS" ||
            fail "man -l $page shows no EXIT STATUS section"
        echo "man -l $page: no warnings"
    done < <(grep "^$man_dir/" "$scratch/installed")
    for program in "${programs[@]}"; do
        [ "$(man -w "$program" 2>/dev/null)" = "$man_dir/$program.1.gz" ] ||
            fail "man -w $program finds '$(man -w "$program" 2>&1)'"
        MANWIDTH=80 man -P cat "$program" 2>/dev/null | grep -q "^NAME" ||
            fail "man $program shows no page"
    done
    echo "man ${programs[*]}: found in $man_dir"
}

# The example as a user copies it: nothing from the source tree, only the
# installed programs on a plain PATH.
run_example() {
    echo "=== the sphere example from $doc/examples/sphere"
    cp -r "$doc/examples/sphere" "$scratch/sphere"
    (cd "$scratch/sphere" && exec env -i HOME="$scratch" PATH=/usr/bin:/bin \
        evolvo >evolvo.log 2>evolvo.err) &
    evolvo_pid=$!
    local seconds=0
    while kill -0 "$evolvo_pid" 2>/dev/null; do
        sleep 1
        seconds=$((seconds + 1))
        [ "$seconds" -eq 90 ] && : >"$scratch/sphere/stop"
        [ "$seconds" -ge 120 ] && fail "evolvo still runs after 120 s"
    done
    local status=0
    wait "$evolvo_pid" || status=$?
    evolvo_pid=
    echo "evolvo ended after $seconds s with status $status"
    [ "$status" -eq 0 ] || { cat "$scratch/sphere/evolvo.err"; fail "evolvo ended with $status"; }
    [ -f "$scratch/sphere/Status.Erg" ] || fail "no Status.Erg"
    local value
    value=$(awk '/^Value:/ { print $2; exit }' "$scratch/sphere/Status.Erg")
    echo "best value $value"
    awk -v v="$value" 'BEGIN { exit !(v != "" && v + 0 <= 0.01) }' ||
        fail "the best value '$value' is not near the optimum 0"
    if [ -f "$scratch/sphere/simulator.pid" ]; then
        fail "the simulator did not end (simulator.pid is left)"
    fi
}

# The Gaussian fit by the installed evolvo-fit, from the installed copy.
run_fit() {
    echo "=== evolvo-fit on $doc/examples/gaussfit"
    cp -r "$doc/examples/gaussfit" "$scratch/gaussfit"
    (cd "$scratch/gaussfit" && env -i HOME="$scratch" PATH=/usr/bin:/bin \
        evolvo-fit evolvo-fit.cfg >fit.out 2>fit.err) ||
        { cat "$scratch/gaussfit/fit.err"; fail "evolvo-fit failed"; }
    local amplitude
    amplitude=$(awk '$1 == "Amplitude:" { print $2, $4; exit }' "$scratch/gaussfit/evolvo-fit.erg")
    echo "Amplitude $amplitude"
    awk -v a="${amplitude% *}" 'BEGIN { exit !(a > 4.2222 && a < 4.2223) }' ||
        fail "the fitted amplitude '$amplitude' is not the least-squares optimum 4.222261"
}

# The installed journal printer on a journal of the installed evolvo: a
# heading and one row per evaluation of the run.
run_journal_csv() {
    echo "=== evolvo-journal-csv on a journal of the sphere example"
    local run=$scratch/journal
    cp -r "$doc/examples/sphere" "$run"
    (cd "$run" && timeout 120 env -i HOME="$scratch" PATH=/usr/bin:/bin \
        evolvo --seed 4 --journal run.journal >evolvo.log 2>evolvo.err) ||
        { cat "$run/evolvo.err"; fail "evolvo --journal ended with $?"; }
    (cd "$run" && env -i PATH=/usr/bin:/bin evolvo-journal-csv run.journal >run.csv) ||
        fail "evolvo-journal-csv ended with $?"
    [ "$(head -n 1 "$run/run.csv")" = "generation,kennzahl,mama,papa,alter,x1,x2,x3,x1_step,x2_step,x3_step,value" ] ||
        fail "evolvo-journal-csv's heading is '$(head -n 1 "$run/run.csv")'"
    local rows evaluations
    rows=$(($(wc -l <"$run/run.csv") - 1))
    evaluations=$(grep -c "^eval$(printf '\t')" "$run/run.journal")
    if [ "$rows" -eq 0 ] || [ "$rows" -ne "$evaluations" ]; then
        fail "evolvo-journal-csv printed $rows rows for $evaluations evaluations"
    fi
    echo "$rows rows, one per evaluation"
    local status=0
    evolvo-journal-csv >/dev/null 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "evolvo-journal-csv without a journal ended with $status, not 2"
}

remove_package() {
    echo "=== apt-get purge $package"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$package" 2>&1 | quiet ||
        fail "apt-get purge failed"
    installed=0
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' &&
        fail "the package is still installed"
    local path left=()
    while read -r path; do
        # Directories such as /usr/bin belong to others as well.
        case $path in /usr | /usr/bin | /usr/share | /usr/share/man | "$man_dir" | /usr/share/doc | /.)
            continue ;;
        esac
        if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
    done <"$scratch/installed"
    [ "${#left[@]}" -eq 0 ] || fail "left after removal: ${left[*]}"
    echo "every file of the package is gone"
}

build_package
check_control
check_contents
install_package
check_versions
check_pages
run_example
run_fit
run_journal_csv
remove_package
echo "package test passed"
