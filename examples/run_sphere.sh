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
example=sphere
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-60}
# shellcheck source=lib.sh
. "$here/lib.sh"

# The installation holds both programs, so both are built.
build() {
    build_programs evolvo "evolvo peakprobe"
    EVOLVO_PROGRAM=$prefix/bin/evolvo
}

clean_up() {
    end_evolvo
    end_simulator_sh
}

run_evolvo() {
    echo "Running evolvo in $scratch (its console goes to evolvo.log) ..."
    # shellcheck disable=SC2086 # a word list
    launch_and_watch "$EVOLVO_PROGRAM" ${EVOLVO_EXAMPLE_OPTIONS:-}
}

show_result() {
    status_erg_written || return 1
    show_best_individual "Best individual, no. 0 of Status.Erg (the optimum is 0 at the origin):"
}

set_up_scratch "$@"
[ -n "${EVOLVO_PROGRAM:-}" ] || build
EVOLVO_PROGRAM=$(absolute "$EVOLVO_PROGRAM")
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
copy_example
run_status=0
run_evolvo || run_status=$?
clean_up
show_result || run_status=1
name_scratch
exit "$run_status"
