#!/bin/sh
# The example command end to end, with the programs of this build: the fit
# must come out at the least-squares optimum of the shipped points, the run
# must end by itself, no simulator may outlive it, and the committed example
# folder must stay untouched. Given evolvo-sim, the run is the example's
# evolvo-sim variant, which must also log every evaluation and leave neither
# a process nor an evaluation directory behind.
#
#   gaussfit_test.sh <repository> <evolvo> <peakprobe> [<evolvo-sim>]
set -u

root=$1
evolvo_sim=${4:-}
variant=
[ -n "$evolvo_sim" ] && variant=--evolvo-sim
top=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit_test.XXXXXX")
scratch=
failed=0

# A simulator is left only when the command under test failed to clean up.
# shellcheck disable=SC2317  # called by the trap
clean_up() {
    if [ -n "$scratch" ] && [ -f "$scratch/simulator.pid" ]; then
        pid=$(cat "$scratch/simulator.pid")
        ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh && kill "$pid"
    fi
    if [ -n "$scratch" ] && [ -n "$evolvo_sim" ]; then
        for pid in $(evolvo_sim_in "$scratch"); do kill "$pid"; done
    fi
    rm -rf "$top"
}
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# The process ids of evolvo-sim processes working in a directory.
evolvo_sim_in() {
    for proc in /proc/[0-9]*; do
        [ "$(cat "$proc/comm" 2>/dev/null)" = evolvo-sim ] &&
            [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$1" ] && echo "${proc#/proc/}"
    done
}

# What only the evolvo-sim variant leaves: a line in the evaluation log for
# each evaluation (the heading and over a hundred), and nothing else.
check_evolvo_sim() {
    [ -n "$evolvo_sim" ] || return 0
    [ -n "$(evolvo_sim_in "$1")" ] && fail "evolvo-sim outlived the run"
    grep -q "evolvo-sim:" "$2" && fail "evolvo-sim complained: $(grep evolvo-sim: "$2")"
    head -n 1 "$1/evolvo-sim.csv" | grep -qx "Kennzahl,Amplitude,Mitte,Breite,value,exit_status,seconds,failure" ||
        fail "the evaluation log has no heading"
    [ "$(wc -l <"$1/evolvo-sim.csv")" -gt 100 ] || fail "the evaluation log has too few lines"
    [ -z "$(ls -A "$1/evolvo-sim.work" 2>/dev/null)" ] || fail "evaluation directories were left"
}

# The optimum that examples/gaussfit/least_squares.py finds for messdaten.dat,
# and how far off the fit may be: a fifth of a standard error or less.
check_parameters() {
    awk '
        BEGIN { want["Amplitude"] = 4.222261; off["Amplitude"] = 0.01
                want["Mitte"] = 5.603385;     off["Mitte"] = 0.003
                want["Breite"] = 1.108505;    off["Breite"] = 0.003 }
        /^Coefficients of the individual no\. 0:/ { on = 1 }
        on && /^$/ { exit }
        on && /^Value:/ { value = $2 }
        on && $3 == "+/-" {
            name = $1; sub(/:$/, "", name)
            if (!(name in want)) { print "unknown parameter " name; bad = 1; next }
            seen[name] = 1
            d = $2 - want[name]; if (d < 0) d = -d
            if (d > off[name]) {
                printf "%s = %s, optimum %s +/- %s\n", name, $2, want[name], off[name]
                bad = 1 } }
        END { for (name in want) if (!(name in seen)) {
                  print name " is missing"; bad = 1 }
              if (!(value + 0 < 0.011460)) { print "value " value; bad = 1 }
              exit bad }' "$1"
}

# Everything but the fit must hold on every run.
check_run() {
    scratch=$1
    log=$2
    status=$3
    if [ "$status" -ne 0 ]; then
        fail "run_gaussfit.sh ended with status $status"
        cat "$log" >&2
    fi
    grep -q "still running after" "$log" && fail "the run did not stop by itself"
    grep -q "All files of the run are in $scratch" "$log" || fail "the scratch folder is not named"
    grep -q "Breite:" "$log" || fail "the fitted parameters are not printed"
    [ -f "$scratch/Status.Erg" ] || fail "no Status.Erg"
    [ -e "$scratch/simulator.pid" ] && fail "the simulator outlived the run"
    grep -q "left behind" "$log" && fail "the simulator did not end on the stop message"
    [ -e "$scratch/o2s.msg" ] && fail "the stop message was not taken"
    grep -q "simulator.sh:" "$log" && fail "the simulator complained: $(grep simulator.sh: "$log")"
    for file in Status.Erg gaussfit.erg gaussfit.his o2s.dat peakprobe evolvo.log; do
        [ -e "$root/examples/gaussfit/$file" ] &&
            fail "the run wrote $file into the committed example folder"
    done
    if command -v gnuplot >/dev/null 2>&1; then
        for picture in fit.png progress.png; do
            [ -s "$scratch/$picture" ] || fail "gnuplot is there, but $picture was not drawn"
        done
    fi
}

# One run with a fixed seed, which reaches the optimum with both variants
# (so did each of 120 runs seeded from the clock in trials). A fault that
# only makes a miss likelier must fail here, so there is no second try.
seed=6
scratch=$top/run
log=$top/output.txt
# shellcheck disable=SC2086 # empty or one word
EVOLVO_PROGRAM=$2 EVOLVO_PEAKPROBE=$3 EVOLVO_SIM_PROGRAM=$evolvo_sim EVOLVO_EXAMPLE_TIME_LIMIT=90 \
    EVOLVO_EXAMPLE_OPTIONS="--seed $seed" \
    timeout -k 5 150 sh "$root/examples/run_gaussfit.sh" $variant "$scratch" >"$log" 2>&1
check_run "$scratch" "$log" $?
check_evolvo_sim "$scratch" "$log"
if [ "$failed" -eq 0 ] && ! miss=$(check_parameters "$scratch/Status.Erg"); then
    fail "the run with --seed $seed missed the optimum: $miss"
fi

[ "$failed" -eq 0 ] && echo "gaussfit: all checks passed"
exit "$failed"
