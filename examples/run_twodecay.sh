#!/bin/sh
# The two-decay example in one command: builds evolvo-fit and evolvo-plot,
# fits the sum of two exponential decays A1 exp(-k1 t) + A2 exp(-k2 t) to
# examples/twodecay/messdaten.dat (with each point's standard error) in a
# scratch copy of that folder, from the given start and eight more spread
# over the bounds (--multistart 8), with the profile interval of every
# parameter (--profile); then draws the fit with evolvo-plot and prints the
# reference that reference.py works out with scipy.
#
#   examples/run_twodecay.sh [scratch directory]
#
# The two decays can swap: (A1, k1) with (A2, k2) is the same curve, so the
# fit has two minima that fit exactly as well, which --multistart finds and
# names. Without an argument the scratch directory is a new one under /tmp;
# a given one must be new or empty. The committed example files are never
# written.
# Environment:
#   EVOLVO_EXAMPLE_BUILD   build directory (default: build-example in the repository)
#   EVOLVO_FIT_PROGRAM, EVOLVO_PLOT_PROGRAM
#                          prebuilt programs; when both are set, nothing is built
#   EVOLVO_EXAMPLE_JOBS    model runs at once (evolvo-fit's -j, default 4)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
example=twodecay
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-120}
# shellcheck source=lib.sh
. "$here/lib.sh"

build() {
    build_programs "evolvo-fit and evolvo-plot" "evolvo-fit evolvo-plot"
    EVOLVO_FIT_PROGRAM=$prefix/bin/evolvo-fit
    EVOLVO_PLOT_PROGRAM=$prefix/bin/evolvo-plot
}

# evolvo-fit prints the distinct minima, the summary of the best and the
# profile intervals; the stop rule and any warning go to standard error.
run_fit() {
    echo "Running evolvo-fit --multistart 8 --profile in $scratch ..."
    echo
    (cd "$scratch" && env -u EVOLVO_SIM_CONFIG "$EVOLVO_FIT_PROGRAM" \
        -j "${EVOLVO_EXAMPLE_JOBS:-4}" --multistart 8 --profile evolvo-fit.cfg)
}

# evolvo-plot's pictures of the run, where gnuplot is there.
draw_fit() {
    echo
    if ! command -v gnuplot >/dev/null 2>&1; then
        echo "No pictures: gnuplot is not installed (Debian: apt-get install gnuplot-nox)."
    elif "$EVOLVO_PLOT_PROGRAM" "$scratch"; then
        echo "Pictures:"
        for picture in "$scratch"/*.png; do
            if [ -f "$picture" ]; then echo "    $picture"; fi
        done
    else
        echo "$me: evolvo-plot drew no pictures" >&2
    fi
}

# The first python3 with scipy: the one on PATH, else the system's.
scipy_python() {
    for python in python3 /usr/bin/python3; do
        if "$python" -c 'import numpy, scipy' >/dev/null 2>&1; then
            echo "$python"
            return 0
        fi
    done
    return 1
}

compare_reference() {
    echo
    if python=$(scipy_python); then
        echo "Reference computed with scipy (reference.py):"
        (cd "$scratch" && "$python" reference.py) | sed 's/^/    /'
    else
        echo "No reference: reference.py needs python3 with numpy and scipy."
    fi
}

set_up_scratch "$@"
if [ -z "${EVOLVO_FIT_PROGRAM:-}" ] || [ -z "${EVOLVO_PLOT_PROGRAM:-}" ]; then build; fi
EVOLVO_FIT_PROGRAM=$(absolute "$EVOLVO_FIT_PROGRAM")
EVOLVO_PLOT_PROGRAM=$(absolute "$EVOLVO_PLOT_PROGRAM")
copy_example
status=0
run_fit || status=$?
echo
echo "The result file: $scratch/evolvo-fit.erg; the starts: $scratch/evolvo-fit.multistart.csv;"
echo "the profiles' points: $scratch/evolvo-fit.profile.csv; every model run: $scratch/evolvo-fit.csv."
draw_fit
compare_reference
name_scratch
exit "$status"
