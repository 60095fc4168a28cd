#!/bin/sh
# The filter-fit example in one command: fits the resistance, inductance and
# capacitance of a series RLC band-pass to the measured magnitude response in
# examples/filterfit/messdaten.dat, with ngspice as the simulation code behind
# evolvo-sim, in a scratch copy of that folder; prints the fitted values
# beside the known ones and draws the response with gnuplot when present.
#
#   examples/run_filterfit.sh [--fit] [scratch directory]
#
# --fit: the same fit by evolvo-fit (least squares with standard errors, the
# Jacobian's three columns at once) instead of evolvo with evolvo-sim.
#
# Without an argument the scratch directory is a new one under /tmp; a given
# one must be new or empty. The committed example files are never written.
# ngspice is installed with apt-get where it is missing and the command runs
# as root; otherwise the command says how to install it.
# Exit status: evolvo's own (0 when the run ended by itself; see evolvo(1)),
# 1 when the build failed or evolvo wrote no Status.Erg, and 69 when ngspice
# is missing and could not be installed: a number evolvo never ends with.
# Environment:
#   EVOLVO_EXAMPLE_BUILD       build directory (default: build-example in the repository)
#   EVOLVO_PROGRAM, EVOLVO_SIM_PROGRAM
#                              prebuilt programs; when both are set, nothing is built
#   EVOLVO_FIT_PROGRAM         a prebuilt evolvo-fit for --fit; when set, nothing is built
#   EVOLVO_EXAMPLE_TIME_LIMIT  seconds after which the run is told to stop (default 120)
#   EVOLVO_EXAMPLE_OPTIONS     more options for evolvo's command line (default none;
#                              --no-pause is always given: evolvo-sim writes its
#                              answers whole before their message files)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
example=filterfit
time_limit=${EVOLVO_EXAMPLE_TIME_LIMIT:-120}
# shellcheck source=lib.sh
. "$here/lib.sh"
mode=evolvo
if [ "${1:-}" = --fit ]; then
    mode=fit
    shift
fi

# The status for a missing ngspice, apart from every status evolvo ends with
# (EX_UNAVAILABLE of sysexits.h).
no_ngspice=69

# The values the measured points were made from (make_data.py).
known="R_Ohm 100 L_mH 10 C_nF 100"

ensure_ngspice() {
    command -v ngspice >/dev/null 2>&1 && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing ngspice with apt-get ..."
        if DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ngspice \
            >/tmp/filterfit-apt.log 2>&1 ||
            { apt-get update >>/tmp/filterfit-apt.log 2>&1 &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ngspice \
                    >>/tmp/filterfit-apt.log 2>&1; }; then
            command -v ngspice >/dev/null 2>&1 && return 0
        fi
        echo "run_filterfit.sh: apt-get could not install ngspice (see /tmp/filterfit-apt.log)" >&2
    else
        echo "run_filterfit.sh: ngspice is not installed; install it first" \
            "(Debian and Ubuntu: sudo apt-get install ngspice)" >&2
    fi
    exit "$no_ngspice"
}

build() {
    targets="evolvo evolvo-sim"
    [ "$mode" = evolvo ] || targets=evolvo-fit
    build_programs "$targets" "$targets"
    EVOLVO_PROGRAM=$prefix/bin/evolvo
    EVOLVO_SIM_PROGRAM=$prefix/bin/evolvo-sim
    EVOLVO_FIT_PROGRAM=$prefix/bin/evolvo-fit
}

clean_up() {
    end_evolvo
    end_evolvo_sim
}

run_evolvo() {
    echo "Running evolvo with evolvo-sim and ngspice in $scratch (its console goes to evolvo.log) ..."
    # shellcheck disable=SC2086 # a word list
    launch_and_watch env -u EVOLVO_SIM_CONFIG -u EVOLVO_TRANSFER -u EVOLVO_INSTANCE \
        -u EVOLVO_INSTANCES "$EVOLVO_PROGRAM" --no-pause ${EVOLVO_EXAMPLE_OPTIONS:-}
}

show_result() {
    status_erg_written || return 1
    result=$scratch/Status.Erg
    echo
    sed -n 1p "$result"
    awk -v known="$known" '
        BEGIN { n = split(known, k, " "); for (i = 1; i < n; i += 2) want[k[i]] = k[i + 1]
                printf "%-10s %12s %8s\n", "Parameter", "fitted", "known" }
        /^Coefficients of the individual no\. 0:/ { on = 1 }
        on && /^$/ { exit }
        on && /^Value:/ { value = $2 }
        on && $3 == "+/-" { name = $1; sub(/:$/, "", name)
                            printf "%-10s %12s %8s\n", name, $2, want[name] }
        END { printf "mean squared deviation %s dB^2 over the measured points\n", value }' "$result"
    # One log per instance in a parallel run, each with its heading.
    lines=$(cat "$scratch"/evolvo-sim*.csv 2>/dev/null | grep -vc '^Kennzahl,' || :)
    echo "Every evaluation ($lines) is in $scratch/evolvo-sim*.csv."
    compare_least_squares optimum
}

# evolvo-fit prints the estimates with their standard errors itself, and the
# stop rule that fired on standard error.
run_fit() {
    echo "Running evolvo-fit with ngspice in $scratch ..."
    echo
    status=0
    (cd "$scratch" && env -u EVOLVO_SIM_CONFIG "$EVOLVO_FIT_PROGRAM" -j 3) || status=$?
    echo
    echo "The known values: $known"
    echo "The result file: $scratch/evolvo-fit.erg; every model run is in $scratch/evolvo-sim.csv."
    compare_least_squares "optimum of the closed form"
    echo
    if command -v gnuplot >/dev/null 2>&1; then run_plot_sh evolvo-fit.erg; fi
    return "$status"
}

set_up_scratch "$@"
ensure_ngspice
if [ "$mode" = fit ]; then
    [ -n "${EVOLVO_FIT_PROGRAM:-}" ] || build
    EVOLVO_FIT_PROGRAM=$(absolute "$EVOLVO_FIT_PROGRAM")
    copy_example
    fit_status=0
    run_fit || fit_status=$?
    name_scratch
    exit "$fit_status"
fi
if [ -z "${EVOLVO_PROGRAM:-}" ] || [ -z "${EVOLVO_SIM_PROGRAM:-}" ]; then
    build
fi
EVOLVO_PROGRAM=$(absolute "$EVOLVO_PROGRAM")
EVOLVO_SIM_PROGRAM=$(absolute "$EVOLVO_SIM_PROGRAM")
trap clean_up EXIT
trap 'exit 130' INT TERM HUP
copy_example
cp -p "$EVOLVO_SIM_PROGRAM" "$scratch/evolvo-sim"
run_status=0
run_evolvo || run_status=$?
clean_up
show_result || run_status=1
draw picture
name_scratch
exit "$run_status"
