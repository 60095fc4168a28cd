#!/bin/sh
# The smallest example in one command: builds evolvo, minimizes the sphere
# of examples/sphere/ in a scratch copy of that folder, and prints the result.
#
#   examples/run_sphere.sh [scratch directory]
#
# Without an argument the scratch directory is a new one under /tmp; a given
# one must be new or empty. The committed example files are never written.
# Environment:
#   EVOLVO_EXAMPLE_BUILD       build directory (default: build-example in the repository)
#   EVOLVO_PROGRAM             a prebuilt evolvo; when set, nothing is built
#   EVOLVO_EXAMPLE_TIME_LIMIT  seconds after which the run is told to stop (default 60)
#   EVOLVO_EXAMPLE_OPTIONS     options for evolvo's command line (default none)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
template=$here/sphere
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-60}

# Installs into a prefix inside the build directory, so the program is taken
# from where an installation puts it rather than from the build tree. The
# installation holds both programs, so both are built.
build() {
    build_dir=${EVOLVO_EXAMPLE_BUILD:-$root/build-example}
    # A fresh machine gets its compiler, CMake and Eigen first.
    bash "$root/tools/install_missing.sh" build
    prefix=$build_dir/install
    echo "Building evolvo in $build_dir ..."
    mkdir -p "$build_dir"
    # A fresh directory needs no test framework; an existing one keeps the
    # options it was configured with.
    options=
    [ -f "$build_dir/CMakeCache.txt" ] || options=-DEVOLVO_TESTS=OFF
    # shellcheck disable=SC2086 # empty or one word
    if ! { cmake -S "$root" -B "$build_dir" $options &&
        cmake --build "$build_dir" -j2 --target evolvo peakprobe &&
        cmake --install "$build_dir" --prefix "$prefix"; } >"$build_dir/sphere-build.log" 2>&1; then
        cat "$build_dir/sphere-build.log" >&2
        echo "run_sphere.sh: the build failed" >&2
        exit 1
    fi
    EVOLVO_PROGRAM=$prefix/bin/evolvo
}

set_up_scratch() {
    # Named only once it is known to be ours: the clean-up looks into it.
    if [ $# -gt 0 ]; then
        mkdir -p "$1"
        if [ -n "$(ls -A "$1")" ]; then
            echo "run_sphere.sh: $1 is not empty" >&2
            exit 1
        fi
        scratch=$(cd "$1" && pwd)
    else
        scratch=$(mktemp -d "${TMPDIR:-/tmp}/sphere.XXXXXX")
    fi
}

absolute() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# Started in the background, evolvo ignores the interrupt key; so an
# interrupted run ends it here. The simulator notes its process id; one that
# outlives evolvo is ended too, and only if the id still belongs to it.
clean_up() {
    if [ -n "${evolvo_pid:-}" ] && kill -0 "$evolvo_pid" 2>/dev/null; then
        kill "$evolvo_pid" 2>/dev/null || :
    fi
    [ -n "${scratch:-}" ] && [ -f "$scratch/simulator.pid" ] || return 0
    pid=$(cat "$scratch/simulator.pid")
    if ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh; then
        echo "run_sphere.sh: ending the simulator left behind (process $pid)" >&2
        kill "$pid" 2>/dev/null || :
    fi
    rm -f "$scratch/simulator.pid"
}

# evolvo stops by itself through "auto_stop". Should it not, the stop file
# asks it to, and if even that goes unheard it is ended.
run_evolvo() {
    echo "Running evolvo in $scratch (its console goes to evolvo.log) ..."
    # shellcheck disable=SC2086 # a word list
    (cd "$scratch" && exec "$EVOLVO_PROGRAM" ${EVOLVO_EXAMPLE_OPTIONS:-} >evolvo.log) &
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
            echo "run_sphere.sh: still running after $time_limit s, creating the stop file" >&2
            : >"$scratch/stop"
        elif [ "$stage" = asked ] && [ "$seconds" -ge $((time_limit + 30)) ]; then
            stage=ended
            echo "run_sphere.sh: evolvo does not stop; ending it" >&2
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
        echo "run_sphere.sh: evolvo wrote no Status.Erg; see $scratch/evolvo.log" >&2
        return 1
    fi
    echo
    echo "Best individual, no. 0 of Status.Erg (the optimum is 0 at the origin):"
    sed -n 1p "$result"
    awk '/^Coefficients of the individual no\. 0:/ { on = 1 }
         on && /^$/ { exit }
         on' "$result"
}

set_up_scratch "$@"
[ -n "${EVOLVO_PROGRAM:-}" ] || build
EVOLVO_PROGRAM=$(absolute "$EVOLVO_PROGRAM")
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
cp -p "$template"/* "$scratch"/
run_status=0
run_evolvo || run_status=$?
clean_up
show_result || run_status=1
echo
echo "All files of the run are in $scratch"
exit "$run_status"
