#!/bin/sh
# The filter-fit command end to end with the programs of this build: the fit
# must reach the component values the measured points were made from, within
# the noise, and leave no simulator behind. Where ngspice is missing and the
# command may not install it, the test is skipped (exit 77), never passed.
#
#   filterfit_test.sh <repository> <evolvo> <evolvo-sim> serial <kept>
#   filterfit_test.sh <repository> <evolvo> <evolvo-sim> parallel <kept>
#
# "serial" runs the fit once with a fixed seed and, when every check passed,
# keeps the run's history, result file and Status.Erg in the directory
# <kept>. "parallel" runs the same fit with four instances and wants those
# kept files byte for byte; the serial test is its CTest fixture, so the
# serial run is made once for both.
set -u

root=$1
evolvo=$2
evolvo_sim=$3
mode=$4
kept=$5
top=$(mktemp -d "${TMPDIR:-/tmp}/filterfit_test.XXXXXX")
failed=0

# The seed of both runs. It reaches the known values; other seeds miss now
# and then (2 and 4711 do), and a fault that only makes a miss likelier must
# fail here, so there is no second try.
seed=19
kept_files="Status.Erg filterfit.erg filterfit.his"

evolvo_sim_in() {
    for proc in /proc/[0-9]*; do
        [ "$(cat "$proc/comm" 2>/dev/null)" = evolvo-sim ] &&
            [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$1" ] && echo "${proc#/proc/}"
    done
}

# shellcheck disable=SC2317  # called by the trap
clean_up() {
    for dir in "$top"/*/; do
        for pid in $(evolvo_sim_in "${dir%/}"); do kill "$pid"; done
    done
    rm -rf "$top"
}
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

skip() {
    echo "SKIPPED: $*"
    exit 77
}

if ! command -v ngspice >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        skip "ngspice is not installed and cannot be installed here (needs root and apt-get)"
    fi
fi

# The known values (make_data.py) and two standard errors of the
# least-squares fit (least_squares.py: 1.0, 0.025 and 0.25) around them; the
# value must reach the plateau of the optimum (0.0092822 with ngspice's
# sweep, 0.0093172 in closed form).
check_fit() {
    awk '
        BEGIN { want["R_Ohm"] = 100; off["R_Ohm"] = 2.0
                want["L_mH"] = 10;   off["L_mH"] = 0.05
                want["C_nF"] = 100;  off["C_nF"] = 0.5 }
        /^Coefficients of the individual no\. 0:/ { on = 1 }
        on && /^$/ { exit }
        on && /^Value:/ { value = $2 }
        on && $3 == "+/-" {
            name = $1; sub(/:$/, "", name)
            if (!(name in want)) { print "unknown parameter " name; bad = 1; next }
            seen[name] = 1
            d = $2 - want[name]; if (d < 0) d = -d
            if (d > off[name]) { printf "%s = %s, known %s +/- %s\n", name, $2, want[name], off[name]; bad = 1 } }
        END { for (name in want) if (!(name in seen)) { print name " is missing"; bad = 1 }
              if (!(value + 0 < 0.0094)) { print "value " value; bad = 1 }
              exit bad }' "$1"
}

# Runs the example command into a new directory; its exit status.
run_example() {
    EVOLVO_PROGRAM=$evolvo EVOLVO_SIM_PROGRAM=$evolvo_sim EVOLVO_EXAMPLE_TIME_LIMIT=100 \
        EVOLVO_EXAMPLE_OPTIONS=${2:-} timeout -k 5 150 sh "$root/examples/run_filterfit.sh" "$1" \
        >"$1.txt" 2>&1
}

check_run() {
    status=$2
    [ "$status" -eq 69 ] && skip "$(grep run_filterfit.sh: "$1.txt")"
    if [ "$status" -ne 0 ]; then
        fail "run_filterfit.sh ended with status $status"
        cat "$1.txt" >&2
    fi
    grep -q "still running after" "$1.txt" && fail "the run did not stop by itself"
    grep -q "evolvo-sim:" "$1.txt" && fail "evolvo-sim complained: $(grep evolvo-sim: "$1.txt" | head -3)"
    grep -q "^L_mH .* 10$" "$1.txt" || fail "the fitted values are not printed beside the known ones"
    [ -n "$(evolvo_sim_in "$1")" ] && fail "evolvo-sim outlived the run"
    for file in Status.Erg filterfit.erg evolvo-sim.csv evolvo-sim.work response.txt; do
        [ -e "$root/examples/filterfit/$file" ] && fail "the run wrote $file into the committed example folder"
    done
    if command -v gnuplot >/dev/null 2>&1; then
        [ -s "$1/response.png" ] || fail "gnuplot is there, but response.png was not drawn"
    fi
}

case $mode in
    serial)
        rm -rf "$kept"
        run_example "$top/serial" "--seed $seed"
        check_run "$top/serial" $?
        if [ "$failed" -eq 0 ] && ! miss=$(check_fit "$top/serial/Status.Erg"); then
            fail "the run with --seed $seed missed the known values: $miss"
        fi
        if [ "$failed" -eq 0 ]; then
            mkdir -p "$kept"
            for file in $kept_files; do cp "$top/serial/$file" "$kept/"; done
            echo "filterfit: all checks passed"
        fi
        ;;
    parallel)
        for file in $kept_files; do
            [ -f "$kept/$file" ] || {
                fail "the serial run (example.filterfit) left no $file in $kept to compare with"
                exit 1
            }
        done
        run_example "$top/parallel" "--seed $seed --parallel 4"
        check_run "$top/parallel" $?
        for file in $kept_files; do
            cmp -s "$kept/$file" "$top/parallel/$file" ||
                fail "$file differs between the serial and the parallel run"
        done
        [ "$failed" -eq 0 ] && echo "filterfit --parallel 4: the same result as serially"
        ;;
    *)
        fail "no such mode: $mode"
        ;;
esac
exit "$failed"
