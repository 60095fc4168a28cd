# What the example commands share, sourced by run_sphere.sh, run_gaussfit.sh
# and run_filterfit.sh after they have set
#   here        the examples folder
#   example     the example's folder name (sphere, gaussfit, filterfit)
#   time_limit  seconds after which the run is told to stop
# It sets root, template and me, and the functions below set scratch,
# prefix and evolvo_pid. Each command stays a program of its own: these are
# only functions, and nothing runs when the file is sourced.
# shellcheck shell=sh
# shellcheck disable=SC2154 # here, example and time_limit are the sourcing command's
# shellcheck disable=SC2034 # root, template and prefix are for the sourcing command

root=$(dirname "$here")
template=$here/$example
me=run_$example.sh

# Builds the targets and installs them into a prefix inside the build
# directory, so the programs are taken from where an installation puts them
# rather than from the build tree; sets prefix.
#   build_programs WHAT TARGETS   (WHAT for the message)
build_programs() {
    build_dir=${EVOLVO_EXAMPLE_BUILD:-$root/build-example}
    # A fresh machine gets its compiler, CMake and Eigen first.
    bash "$root/tools/install_missing.sh" build
    prefix=$build_dir/install
    echo "Building $1 in $build_dir ..."
    mkdir -p "$build_dir"
    # A fresh directory needs no test framework; an existing one keeps the
    # options it was configured with.
    options=
    [ -f "$build_dir/CMakeCache.txt" ] || options=-DEVOLVO_TESTS=OFF
    log=$build_dir/$example-build.log
    # shellcheck disable=SC2086 # empty or one word, and a word list
    if ! { cmake -S "$root" -B "$build_dir" $options &&
        cmake --build "$build_dir" -j2 --target $2 &&
        cmake --install "$build_dir" --prefix "$prefix"; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "$me: the build failed" >&2
        exit 1
    fi
}

# The scratch directory: the one given, which must be new or empty, or a new
# one under /tmp.
set_up_scratch() {
    # Named only once it is known to be ours: the clean-up looks into it.
    if [ $# -gt 0 ]; then
        mkdir -p "$1"
        if [ -n "$(ls -A "$1")" ]; then
            echo "$me: $1 is not empty" >&2
            exit 1
        fi
        scratch=$(cd "$1" && pwd)
    else
        scratch=$(mktemp -d "${TMPDIR:-/tmp}/$example.XXXXXX")
    fi
}

# The example's files, not its folders; the committed ones are never written.
copy_example() {
    for file in "$template"/*; do
        if [ -f "$file" ]; then cp -p "$file" "$scratch"/; fi
    done
}

absolute() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# --- the run and its watch ------------------------------------------------

# Runs the command in the scratch directory in the background, its standard
# output to evolvo.log, and watches it until it ends: evolvo stops by itself
# through "auto_stop". Should it not, the stop file asks it to, and if even
# that goes unheard it is ended. Returns the command's exit status.
#   launch_and_watch COMMAND...
launch_and_watch() {
    (cd "$scratch" && exec "$@" >evolvo.log) &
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
            echo "$me: still running after $time_limit s, creating the stop file" >&2
            : >"$scratch/stop"
        elif [ "$stage" = asked ] && [ "$seconds" -ge $((time_limit + 30)) ]; then
            stage=ended
            echo "$me: evolvo does not stop; ending it" >&2
            kill "$evolvo_pid" 2>/dev/null || :
        fi
    done
    seconds=$(($(date +%s) - started))
    status=0
    wait "$evolvo_pid" || status=$?
    echo "evolvo ended after $seconds s with exit status $status."
    return "$status"
}

# Started in the background, evolvo ignores the interrupt key; so an
# interrupted run ends it here.
end_evolvo() {
    if [ -n "${evolvo_pid:-}" ] && kill -0 "$evolvo_pid" 2>/dev/null; then
        kill "$evolvo_pid" 2>/dev/null || :
    fi
}

# simulator.sh notes its process id; one that outlives evolvo (evolvo was
# killed, or the stop message went astray) is ended, and only if the id
# still belongs to it.
end_simulator_sh() {
    [ -n "${scratch:-}" ] && [ -f "$scratch/simulator.pid" ] || return 0
    pid=$(cat "$scratch/simulator.pid")
    if ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh; then
        echo "$me: ending the simulator left behind (process $pid)" >&2
        kill "$pid" 2>/dev/null || :
    fi
    rm -f "$scratch/simulator.pid"
}

# evolvo-sim keeps no process id file; one that outlives evolvo is found as
# the evolvo-sim working in the scratch directory.
end_evolvo_sim() {
    [ -n "${scratch:-}" ] || return 0
    for proc in /proc/[0-9]*; do
        [ "$(cat "$proc/comm" 2>/dev/null)" = evolvo-sim ] || continue
        [ "$(readlink "$proc/cwd" 2>/dev/null)" = "$scratch" ] || continue
        echo "$me: ending the simulator left behind (process ${proc#/proc/})" >&2
        kill "${proc#/proc/}" 2>/dev/null || :
    done
}

# --- what the run left -----------------------------------------------------

# False, with a line on standard error, when evolvo wrote no Status.Erg.
status_erg_written() {
    if [ ! -f "$scratch/Status.Erg" ]; then
        echo "$me: evolvo wrote no Status.Erg; see $scratch/evolvo.log" >&2
        return 1
    fi
}

# The heading line of Status.Erg and the block of its individual no. 0.
show_best_individual() {
    echo
    echo "$1"
    sed -n 1p "$scratch/Status.Erg"
    awk '/^Coefficients of the individual no\. 0:/ { on = 1 }
         on && /^$/ { exit }
         on' "$scratch/Status.Erg"
}

# The example's least_squares.py, where python3 is there.
#   compare_least_squares WHAT   (the optimum it finds, for the heading)
compare_least_squares() {
    if command -v python3 >/dev/null 2>&1; then
        echo
        echo "Least-squares $1 for comparison (least_squares.py):"
        (cd "$scratch" && python3 least_squares.py) | sed 's/^/    /'
    fi
}

# The example's plot.sh, given ARGS (none: its own default files).
# shellcheck disable=SC2120 # draw gives none
run_plot_sh() {
    (cd "$scratch" && sh ./plot.sh "$@") || echo "$me: plot.sh failed" >&2
}

# The pictures, where gnuplot is there; WHAT names them otherwise.
#   draw WHAT
draw() {
    echo
    if command -v gnuplot >/dev/null 2>&1; then
        # shellcheck disable=SC2119 # plot.sh's defaults
        run_plot_sh
    else
        echo "No $1: gnuplot is not installed (Debian: apt-get install gnuplot-nox)."
    fi
}

name_scratch() {
    echo
    echo "All files of the run are in $scratch"
}
