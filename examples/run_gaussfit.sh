#!/bin/sh
# The Gaussian-fit example in one command: builds evolvo and peakprobe, fits
# a bell curve to examples/gaussfit/messdaten.dat in a scratch copy of that
# folder, and prints the fitted parameters.
#
#   examples/run_gaussfit.sh [--evolvo-sim | --fit] [scratch directory]
#
# With --evolvo-sim the simulator is evolvo-sim with the few lines of
# evolvo-sim.cfg instead of the hand-written simulator.sh. --fit: the same
# fit by evolvo-fit (least squares with standard errors) on the curve that
# curve.awk writes, without evolvo.
# Without an argument the scratch directory is a new one under /tmp; a given
# one must be new or empty. The committed example files are never written.
# Environment:
#   EVOLVO_EXAMPLE_BUILD       build directory (default: build-example in the repository)
#   EVOLVO_PROGRAM, EVOLVO_PEAKPROBE (and EVOLVO_SIM_PROGRAM with --evolvo-sim)
#                              prebuilt programs; when all are set, nothing is built
#   EVOLVO_FIT_PROGRAM         a prebuilt evolvo-fit for --fit; when set, nothing is built
#   EVOLVO_EXAMPLE_TIME_LIMIT  seconds after which the run is told to stop (default 120)
#   EVOLVO_EXAMPLE_OPTIONS     more options for evolvo's command line (default none;
#                              with --evolvo-sim, --no-pause is always given)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
example=gaussfit
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-120}
# shellcheck source=lib.sh
. "$here/lib.sh"
simulator=simulator.sh
if [ "${1:-}" = --evolvo-sim ]; then
    simulator=evolvo-sim
    shift
elif [ "${1:-}" = --fit ]; then
    simulator=evolvo-fit
    shift
fi

build() {
    targets="evolvo peakprobe"
    [ "$simulator" = evolvo-sim ] && targets="$targets evolvo-sim"
    [ "$simulator" = evolvo-fit ] && targets=evolvo-fit
    build_programs "$targets" "$targets"
    EVOLVO_PROGRAM=$prefix/bin/evolvo
    EVOLVO_PEAKPROBE=$prefix/bin/peakprobe
    EVOLVO_SIM_PROGRAM=$prefix/bin/evolvo-sim
    EVOLVO_FIT_PROGRAM=$prefix/bin/evolvo-fit
}

# evolvo-fit prints the estimates with their standard errors, and the stop
# rule that fired on standard error; the reference follows.
run_fit() {
    [ -n "${EVOLVO_FIT_PROGRAM:-}" ] || build
    EVOLVO_FIT_PROGRAM=$(absolute "$EVOLVO_FIT_PROGRAM")
    copy_example
    echo "Running evolvo-fit in $scratch ..."
    echo
    status=0
    (cd "$scratch" && env -u EVOLVO_SIM_CONFIG "$EVOLVO_FIT_PROGRAM" evolvo-fit.cfg) || status=$?
    echo
    echo "The result file: $scratch/evolvo-fit.erg; every model run is in $scratch/evolvo-fit.csv."
    compare_least_squares optimum
    name_scratch
    exit "$status"
}

fill_scratch() {
    copy_example
    cp -p "$EVOLVO_PEAKPROBE" "$scratch/peakprobe"
    if [ "$simulator" = evolvo-sim ]; then
        cp -p "$EVOLVO_SIM_PROGRAM" "$scratch/evolvo-sim"
        cp -p "$template/strateg-evolvo-sim.dat" "$scratch/strateg.dat"
    fi
}

clean_up() {
    end_evolvo
    if [ "$simulator" = evolvo-sim ]; then end_evolvo_sim; fi
    end_simulator_sh
}

# The simulator's settings are cleared, so that none of the caller's own
# leaks into the example.
run_evolvo() {
    echo "Running evolvo with $simulator in $scratch (its console goes to evolvo.log) ..."
    # evolvo-sim writes each answer whole before its message file, so its
    # runs need none of the reading pauses.
    pauses=
    [ "$simulator" = evolvo-sim ] && pauses=--no-pause
    # shellcheck disable=SC2086 # a word list
    launch_and_watch env -u EVOLVO_SIM_DATA -u EVOLVO_SIM_TRANSFER -u EVOLVO_SIM_OUTPUT \
        -u EVOLVO_SIM_POLL -u EVOLVO_SIM_PATIENCE -u EVOLVO_SIM_PIDFILE \
        -u EVOLVO_SIM_CONFIG -u EVOLVO_TRANSFER -u EVOLVO_INSTANCE -u EVOLVO_INSTANCES \
        EVOLVO_PEAKPROBE=./peakprobe "$EVOLVO_PROGRAM" $pauses ${EVOLVO_EXAMPLE_OPTIONS:-}
}

show_result() {
    status_erg_written || return 1
    show_best_individual "Fitted parameters, individual no. 0 of Status.Erg:"
    # The parents of the last generation come from its offspring alone, so
    # the best value ever seen may lie a few generations back.
    awk '/^Active problem:/ { gen = "" }
         $1 == "Gen" { gsub(/[,;]/, ""); gen = $3; value = $6 }
         END { if (gen != "") printf "Best value of the run: %s in generation %d (result file gaussfit.erg)\n", value, gen }' \
        "$scratch/gaussfit.his"
    compare_least_squares optimum
}

set_up_scratch "$@"
[ "$simulator" = evolvo-fit ] && run_fit
if [ -z "${EVOLVO_PROGRAM:-}" ] || [ -z "${EVOLVO_PEAKPROBE:-}" ] ||
    { [ "$simulator" = evolvo-sim ] && [ -z "${EVOLVO_SIM_PROGRAM:-}" ]; }; then
    build
fi
EVOLVO_PROGRAM=$(absolute "$EVOLVO_PROGRAM")
EVOLVO_PEAKPROBE=$(absolute "$EVOLVO_PEAKPROBE")
[ "$simulator" = evolvo-sim ] && EVOLVO_SIM_PROGRAM=$(absolute "$EVOLVO_SIM_PROGRAM")
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
fill_scratch
run_status=0
run_evolvo || run_status=$?
clean_up
show_result || run_status=1
draw pictures
name_scratch
exit "$run_status"
