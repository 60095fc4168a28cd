#!/usr/bin/env bash
# Model runs that evolvo-fit needs to reach the least-squares optimum's value
# (within 1e-6 relative) on the two shipped calibrations, the Gaussian curve
# (examples/gaussfit through curve.awk) and the band-pass (examples/filterfit
# through ngspice), beside scipy's least_squares on the same models when
# python3-scipy is there. Prints a Markdown table.
#
#   bench/fit.sh [--fit PATH] [--python PATH] [--tolerance REL] [--options OPTS]
#
# The optimum's value is the lowest of a run with central differences and
# every tolerance at 1e-15. A model run is counted up to the first one whose
# value (evolvo-sim's: the mean squared deviation) is within the tolerance of
# it; "all" counts the runs to the end, the Jacobian at the optimum included,
# whose error bars are then the "standard errors" column. "-j 4 s/iteration"
# is the wall time per iteration with four runs at once (the start, its
# point and Jacobian, counted as one more), against the mean model run of the
# log twice, once for the trial point and once for the Jacobian's columns side
# by side: the ratio the target of 1.3 speaks of. "gaussfit+0.2s" is the
# Gaussian fit with a model that sleeps 0.2 s first, a model whose run and not
# the few milliseconds of process start and files make the time.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
fit=${EVOLVO_FIT:-$root/build/fit/evolvo-fit}
python="" tolerance=1e-6 options=""
usage() {
    sed -n '8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -gt 1 ] || usage
    case $1 in
    --fit) fit=$2 ;;
    --python) python=$2 ;;
    --tolerance) tolerance=$2 ;;
    --options) options=$2 ;;
    *) usage ;;
    esac
    shift 2
done
if [ ! -x "$fit" ]; then
    echo "fit.sh: no evolvo-fit at $fit; build it (cmake --build build --target evolvo-fit) or name it with --fit" >&2
    exit 2
fi
if [ -z "$python" ]; then
    for p in python3 /usr/bin/python3; do
        if "$p" -c 'import scipy' 2>/dev/null; then
            python=$p
            break
        fi
    done
fi
[ -n "$python" ] || echo "fit.sh: scipy is missing (Debian: apt-get install python3-scipy); its column stays empty" >&2

# The first line number (from 1) whose value is within the tolerance of best.
calls_to() { # best file column
    awk -F, -v best="$1" -v tol="$tolerance" -v col="$3" \
        'NR > 1 && $col + 0 == $col && $col <= best * (1 + tol) { print NR - 1; found = 1; exit }
         END { if (!found) print "never" }' "$2"
}
value_column() { head -1 "$1" | tr , '\n' | grep -n '^value$' | cut -d: -f1; }

printf '| example | optimum (mean sq.) | evolvo-fit runs to it | all | standard errors | -j 4 s/iteration (ratio) | scipy runs to it | ratio |\n'
printf '|---|---|---|---|---|---|---|---|\n'
status=0
for example in gaussfit filterfit gaussfit+0.2s; do
    if [ $example = filterfit ] && ! command -v ngspice >/dev/null; then
        echo "fit.sh: ngspice is missing (Debian: apt-get install ngspice); no filter fit" >&2
        continue
    fi
    dir=$(mktemp -d "/tmp/fit-bench.$example.XXXXXX")
    cp "$root/examples/${example%+*}/"* "$dir/"
    if [ "$example" != "${example%+*}" ]; then
        delay=${example#*+}
        sed -i "s/^command /command sleep ${delay%s}; /" "$dir/evolvo-fit.cfg"
    fi
    cfg=evolvo-fit.cfg log=evolvo-fit.csv
    if [ $example = filterfit ]; then cfg=evolvo-sim.cfg; fi
    (
        cd "$dir" || exit 1
        "$fit" --central --ftol 1e-15 --xtol 1e-15 --gtol 1e-15 -o tight.erg "$cfg" >/dev/null 2>&1
        mv "$log" tight.csv
        # shellcheck disable=SC2086 # the options are words
        "$fit" $options -o one.erg "$cfg" >/dev/null 2>one.err
        mv "$log" one.csv
        # shellcheck disable=SC2086
        "$fit" $options -j 4 -o four.erg "$cfg" >/dev/null 2>four.err
        mv "$log" four.csv
    ) || status=1
    column=$(value_column "$dir/tight.csv")
    best=$(awk -F, -v c="$column" 'NR > 1 && $c + 0 == $c && (b == "" || $c < b) { b = $c } END { printf "%.12g", b }' "$dir/tight.csv")
    to=$(calls_to "$best" "$dir/one.csv" "$column")
    all=$(grep '^Model calls:' "$dir/one.erg" | awk '{ print $3 }')
    errors=$(awk '/^ *[^ ]+:     .*\+\/-/ { printf "%s%s %s", sep, $1, $4; sep = ", " }' "$dir/one.erg")
    iterations=$(grep '^Iterations:' "$dir/four.erg" | awk '{ print $2 }')
    wall=$(grep '^Wall time:' "$dir/four.erg" | awk '{ print $3 }')
    run=$(awk -F, -v c="$column" 'NR > 1 { s += $(c + 2); n++ } END { printf "%.6f", s / n }' "$dir/four.csv")
    per=$(awk -v w="$wall" -v i="$iterations" -v r="$run" 'BEGIN { i += 1; printf "%.4f (%.2f)", w / i, w / i / (2 * r) }')
    scipy="" ratio=""
    if [ -n "$python" ]; then
        "$python" "$here/fit_reference.py" "${example%+*}" "$dir" >"$dir/scipy.values" 2>"$dir/scipy.err" || status=1
        scipy=$(awk -v best="$best" -v tol="$tolerance" \
            '$1 + 0 == $1 && $1 <= best * (1 + tol) { print NR; found = 1; exit } END { if (!found) print "never" }' \
            "$dir/scipy.values")
        ratio=$(awk -v a="$to" -v b="$scipy" 'BEGIN { if (a + 0 == a && b + 0 == b) printf "%.2f", a / b }')
    fi
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$example" "$best" "$to" "$all" "$errors" "$per" "$scipy" "$ratio"
    [ "${EVOLVO_FIT_BENCH_KEEP:-}" = 1 ] || rm -rf "$dir"
done
exit $status
