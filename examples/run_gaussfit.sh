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
root=$(dirname "$here")
template=$here/gaussfit
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-120}
simulator=simulator.sh
if [ "${1:-}" = --evolvo-sim ]; then
    simulator=evolvo-sim
    shift
elif [ "${1:-}" = --fit ]; then
    simulator=evolvo-fit
    shift
fi

# Installs into a prefix inside the build directory, so the programs are
# taken from where an installation puts them rather than from the build tree.
build() {
    build_dir=${EVOLVO_EXAMPLE_BUILD:-$root/build-example}
    # A fresh machine gets its compiler, CMake and Eigen first.
    bash "$root/tools/install_missing.sh" build
    prefix=$build_dir/install
    targets="evolvo peakprobe"
    [ "$simulator" = evolvo-sim ] && targets="$targets evolvo-sim"
    [ "$simulator" = evolvo-fit ] && targets=evolvo-fit
    echo "Building $targets in $build_dir ..."
    mkdir -p "$build_dir"
    # A fresh directory needs no test framework; an existing one keeps the
    # options it was configured with.
    options=
    [ -f "$build_dir/CMakeCache.txt" ] || options=-DEVOLVO_TESTS=OFF
    # shellcheck disable=SC2086 # empty or one word, and a word list
    if ! { cmake -S "$root" -B "$build_dir" $options &&
        cmake --build "$build_dir" -j2 --target $targets &&
        cmake --install "$build_dir" --prefix "$prefix"; } >"$build_dir/gaussfit-build.log" 2>&1; then
        cat "$build_dir/gaussfit-build.log" >&2
        echo "run_gaussfit.sh: the build failed" >&2
        exit 1
    fi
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
    for file in "$template"/*; do
        if [ -f "$file" ]; then cp -p "$file" "$scratch"/; fi
    done
    echo "Running evolvo-fit in $scratch ..."
    echo
    status=0
    (cd "$scratch" && env -u EVOLVO_SIM_CONFIG "$EVOLVO_FIT_PROGRAM" evolvo-fit.cfg) || status=$?
    echo
    echo "The result file: $scratch/evolvo-fit.erg; every model run is in $scratch/evolvo-fit.csv."
    if command -v python3 >/dev/null 2>&1; then
        echo
        echo "Least-squares optimum for comparison (least_squares.py):"
        (cd "$scratch" && python3 least_squares.py) | sed 's/^/    /'
    fi
    echo
    echo "All files of the run are in $scratch"
    exit "$status"
}

set_up_scratch() {
    # Named only once it is known to be ours: the clean-up looks into it.
    if [ $# -gt 0 ]; then
        mkdir -p "$1"
        if [ -n "$(ls -A "$1")" ]; then
            echo "run_gaussfit.sh: $1 is not empty" >&2
            exit 1
        fi
        scratch=$(cd "$1" && pwd)
    else
        scratch=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit.XXXXXX")
    fi
}

fill_scratch() {
    for file in "$template"/*; do
        if [ -f "$file" ]; then cp -p "$file" "$scratch"/; fi
    done
    cp -p "$EVOLVO_PEAKPROBE" "$scratch/peakprobe"
    if [ "$simulator" = evolvo-sim ]; then
        cp -p "$EVOLVO_SIM_PROGRAM" "$scratch/evolvo-sim"
        cp -p "$template/strateg-evolvo-sim.dat" "$scratch/strateg.dat"
    fi
}

absolute() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# Started in the background, evolvo ignores the interrupt key; so an
# interrupted run ends it here. The simulator notes its process id; one that
# outlives evolvo (evolvo was killed, or the stop message went astray) is
# ended too, and only if the id still belongs to it.
clean_up() {
    if [ -n "${evolvo_pid:-}" ] && kill -0 "$evolvo_pid" 2>/dev/null; then
        kill "$evolvo_pid" 2>/dev/null || :
    fi
    end_evolvo_sim
    [ -n "${scratch:-}" ] && [ -f "$scratch/simulator.pid" ] || return 0
    pid=$(cat "$scratch/simulator.pid")
    if ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh; then
        echo "run_gaussfit.sh: ending the simulator left behind (process $pid)" >&2
        kill "$pid" 2>/dev/null || :
    fi
    rm -f "$scratch/simulator.pid"
}

# evolvo-sim keeps no process id file; one that outlives evolvo is found as
# the evolvo-sim working in the scratch directory.
end_evolvo_sim() {
    [ "$simulator" = evolvo-sim ] && [ -n "${scratch:-}" ] || return 0
    for proc in /proc/[0-9]*; do
        [ "$(cat "$proc/comm" 2>/dev/null)" = evolvo-sim ] || continue
        [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$scratch" ] || continue
        echo "run_gaussfit.sh: ending the simulator left behind (process ${proc#/proc/})" >&2
        kill "${proc#/proc/}" 2>/dev/null || :
    done
}

# evolvo stops by itself through "auto_stop". Should it not, the stop file
# asks it to, and if even that goes unheard it is ended.
# The simulator's settings are cleared, so that none of the caller's own
# leaks into the example.
run_evolvo() {
    echo "Running evolvo with $simulator in $scratch (its console goes to evolvo.log) ..."
    # evolvo-sim writes each answer whole before its message file, so its
    # runs need none of the reading pauses.
    pauses=
    [ "$simulator" = evolvo-sim ] && pauses=--no-pause
    (
        cd "$scratch"
        # shellcheck disable=SC2086 # a word list
        exec env -u EVOLVO_SIM_DATA -u EVOLVO_SIM_TRANSFER -u EVOLVO_SIM_OUTPUT \
            -u EVOLVO_SIM_POLL -u EVOLVO_SIM_PATIENCE -u EVOLVO_SIM_PIDFILE \
            -u EVOLVO_SIM_CONFIG -u EVOLVO_TRANSFER -u EVOLVO_INSTANCE -u EVOLVO_INSTANCES \
            EVOLVO_PEAKPROBE=./peakprobe "$EVOLVO_PROGRAM" $pauses ${EVOLVO_EXAMPLE_OPTIONS:-} >evolvo.log
    ) &
    evolvo_pid=$!
    # Looked at ten times a second, so that the run's end is seen at once;
    # the limits count by the clock.
    started=$(date +%s)
    stage=running
    while kill -0 "$evolvo_pid" 2>/dev/null; do
        sleep 0.1
        seconds=$(($(date +%s) - started))
        if [ "$stage" = running ] && [ "$seconds" -ge "$time_limit" ]; then
            stage=asked
            echo "run_gaussfit.sh: still running after $time_limit s, creating the stop file" >&2
            : >"$scratch/stop"
        elif [ "$stage" = asked ] && [ "$seconds" -ge $((time_limit + 30)) ]; then
            stage=ended
            echo "run_gaussfit.sh: evolvo does not stop; ending it" >&2
            kill "$evolvo_pid" 2>/dev/null || :
        fi
    done
    seconds=$(($(date +%s) - started))
    status=0
    wait "$evolvo_pid" || status=$?
    echo "evolvo ended after $seconds s with exit status $status."
    return "$status"
}

show_result() {
    result=$scratch/Status.Erg
    if [ ! -f "$result" ]; then
        echo "run_gaussfit.sh: evolvo wrote no Status.Erg; see $scratch/evolvo.log" >&2
        return 1
    fi
    echo
    echo "Fitted parameters, individual no. 0 of Status.Erg:"
    sed -n 1p "$result"
    awk '/^Coefficients of the individual no\. 0:/ { on = 1 }
         on && /^$/ { exit }
         on' "$result"
    # The parents of the last generation come from its offspring alone, so
    # the best value ever seen may lie a few generations back.
    awk '/^Active problem:/ { gen = "" }
         $1 == "Gen" { gsub(/[,;]/, ""); gen = $3; value = $6 }
         END { if (gen != "") printf "Best value of the run: %s in generation %d (result file gaussfit.erg)\n", value, gen }' \
        "$scratch/gaussfit.his"
    if command -v python3 >/dev/null 2>&1; then
        echo
        echo "Least-squares optimum for comparison (least_squares.py):"
        (cd "$scratch" && python3 least_squares.py) | sed 's/^/    /'
    fi
}

draw() {
    echo
    if command -v gnuplot >/dev/null 2>&1; then
        (cd "$scratch" && sh ./plot.sh) || echo "run_gaussfit.sh: plot.sh failed" >&2
    else
        echo "No pictures: gnuplot is not installed (Debian: apt-get install gnuplot-nox)."
    fi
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
draw
echo
echo "All files of the run are in $scratch"
exit "$run_status"
