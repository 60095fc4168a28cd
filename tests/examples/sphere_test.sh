#!/bin/sh
# The sphere example end to end, with the evolvo of this build: the run must
# end by itself near the origin, no simulator may outlive it, and the
# committed example folder must stay untouched.
#
#   sphere_test.sh <repository> <evolvo>
set -u

root=$1
top=$(mktemp -d "${TMPDIR:-/tmp}/sphere_test.XXXXXX")
scratch=
failed=0

# A simulator is left only when the command under test failed to clean up.
# shellcheck disable=SC2317  # called by the trap
clean_up() {
    if [ -n "$scratch" ] && [ -f "$scratch/simulator.pid" ]; then
        pid=$(cat "$scratch/simulator.pid")
        ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh && kill "$pid"
    fi
    rm -rf "$top"
}
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# The simulator reports three decimals. Close to the optimum means a value
# of 0.001 or less: a sum of squares below 0.0015, so each coordinate lies
# within 0.039 of 0.
check_optimum() {
    awk '
        /^Coefficients of the individual no\. 0:/ { on = 1 }
        on && /^$/ { exit }
        on && /^Value:/ { value = $2 }
        on && $3 == "+/-" {
            seen++
            d = $2 < 0 ? -$2 : $2
            if (d > 0.039) { print $1 " " $2 " is off the origin"; bad = 1 } }
        END { if (seen != 3) { print seen + 0 " parameters instead of 3"; bad = 1 }
              if (value == "" || value + 0 > 0.001) { print "value " value; bad = 1 }
              exit bad }' "$1"
}

# Everything but the optimum must hold on every run.
check_run() {
    scratch=$1
    log=$2
    status=$3
    if [ "$status" -ne 0 ]; then
        fail "run_sphere.sh ended with status $status"
        cat "$log" >&2
    fi
    grep -q "still running after" "$log" && fail "the run did not stop by itself"
    grep -q "All files of the run are in $scratch" "$log" || fail "the scratch folder is not named"
    grep -q "x3:" "$log" || fail "the parameters are not printed"
    [ -f "$scratch/Status.Erg" ] || fail "no Status.Erg"
    [ -e "$scratch/simulator.pid" ] && fail "the simulator outlived the run"
    grep -q "left behind" "$log" && fail "the simulator did not end on the stop message"
    [ -e "$scratch/o2s.msg" ] && fail "the stop message was not taken"
    [ -e "$scratch/s2o.msg" ] && fail "the stop message was answered"
    for file in Status.Erg sphere.erg sphere.his o2s.dat evolvo.log; do
        [ -e "$root/examples/sphere/$file" ] &&
            fail "the run wrote $file into the committed example folder"
    done
}

# One run with a fixed seed that reaches the optimum. A seed of the clock
# stops short now and then (seed 5 does); a fault that only makes that
# likelier must fail here, so there is no second try.
seed=4
scratch=$top/run
log=$top/output.txt
EVOLVO_PROGRAM=$2 EVOLVO_EXAMPLE_TIME_LIMIT=30 EVOLVO_EXAMPLE_OPTIONS="--seed $seed" \
    timeout -k 5 60 sh "$root/examples/run_sphere.sh" "$scratch" >"$log" 2>&1
check_run "$scratch" "$log" $?
if [ "$failed" -eq 0 ] && ! miss=$(check_optimum "$scratch/Status.Erg"); then
    fail "the run with --seed $seed missed the optimum: $miss"
fi

[ "$failed" -eq 0 ] && echo "sphere: all checks passed"
exit "$failed"
