#!/usr/bin/env bash
# Model runs that evolvo-fit needs on problems of Moré, Garbow and Hillstrom
# ("Testing unconstrained optimization software", ACM TOMS 7, 1981) from
# their standard starts, each problem a line of awk that prints its
# residuals as observations with target 0, coupled as a user would couple
# it; beside them scipy's least_squares (trf, 2-point, diff_step 1e-4) on
# the same residuals when python3-scipy is there. A run counts as solved at
# the first model run whose sum of squares is within 1e-6 relative of the
# best known (below 1e-10 where that is 0), within a budget of
# 100 (n + 1) runs. Prints a Markdown table. --digits D has the model print
# its residuals with D significant digits (default 17: full precision), as a
# model that writes rounded output would; --tolerance REL sets the 1e-6;
# --options 'OPTS' are passed to evolvo-fit (such as '--jacobian broyden').
#
#   bench/mgh.sh [--fit PATH] [--python PATH] [--digits D] [--tolerance REL] [--options OPTS]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
fit=${EVOLVO_FIT:-$root/build/fit/evolvo-fit}
python="" digits=17 tolerance=1e-6 options=""
usage() {
    sed -n '15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -gt 1 ] || usage
    case $1 in
    --fit) fit=$2 ;;
    --python) python=$2 ;;
    --digits) digits=$2 ;;
    --tolerance) tolerance=$2 ;;
    --options) options=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ -x "$fit" ] || {
    echo "mgh.sh: no evolvo-fit at $fit; build it or name it with --fit" >&2
    exit 2
}
if [ -z "$python" ]; then
    for p in python3 /usr/bin/python3; do
        if "$p" -c 'import scipy' 2>/dev/null; then
            python=$p
            break
        fi
    done
fi
[ -n "$python" ] || echo "mgh.sh: scipy is missing (Debian: apt-get install python3-scipy); its column stays empty" >&2

# name | start | best known sum of squares | awk statements that set r[1..m] and m
problems=(
    "Rosenbrock|-1.2 1|0|m = 2; r[1] = 10 * (x2 - x1 * x1); r[2] = 1 - x1"
    "Freudenstein-Roth|0.5 -2|48.9842536792400|m = 2; r[1] = -13 + x1 + ((5 - x2) * x2 - 2) * x2; r[2] = -29 + x1 + ((x2 + 1) * x2 - 14) * x2"
    "Jennrich-Sampson|0.3 0.4|124.362182355|m = 10; for (i = 1; i <= m; i++) r[i] = 2 + 2 * i - (exp(i * x1) + exp(i * x2))"
    "Bard|1 1 1|0.00821487730657897|m = 15; split(\"0.14 0.18 0.22 0.25 0.29 0.32 0.35 0.39 0.37 0.58 0.73 0.96 1.34 2.10 4.39\", y, \" \"); for (i = 1; i <= m; i++) { v = 16 - i; w = i < v ? i : v; r[i] = y[i] - (x1 + i / (x2 * v + x3 * w)) }"
    "Box 3-D|0 10 20|0|m = 10; for (i = 1; i <= m; i++) { t = 0.1 * i; r[i] = exp(-t * x1) - exp(-t * x2) - x3 * (exp(-t) - exp(-10 * t)) }"
    "Brown-Dennis|25 5 -5 -1|85822.2016263563|m = 20; for (i = 1; i <= m; i++) { t = i / 5; a = x1 + t * x2 - exp(t); b = x3 + x4 * sin(t) - cos(t); r[i] = a * a + b * b }"
    "Osborne 1|0.5 1.5 -1 0.01 0.02|5.46489469748e-05|m = 33; split(\"0.844 0.908 0.932 0.936 0.925 0.908 0.881 0.850 0.818 0.784 0.751 0.718 0.685 0.658 0.628 0.603 0.580 0.558 0.538 0.522 0.506 0.490 0.478 0.467 0.457 0.448 0.438 0.431 0.424 0.420 0.414 0.411 0.406\", y, \" \"); for (i = 1; i <= m; i++) { t = 10 * (i - 1); r[i] = y[i] - (x1 + x2 * exp(-t * x4) + x3 * exp(-t * x5)) }"
    "Meyer|0.02 4000 250|87.9458551718|m = 16; split(\"34780 28610 23650 19630 16370 13720 11540 9744 8261 7030 6005 5147 4427 3820 3307 2872\", y, \" \"); for (i = 1; i <= m; i++) { t = 45 + 5 * i; r[i] = x1 * exp(x2 / (t + x3)) - y[i] }"
)

printf '| problem | n | best known | evolvo-fit runs | evolvo-fit end | scipy runs |\n|---|---|---|---|---|---|\n'
for p in "${problems[@]}"; do
    IFS='|' read -r name start best body <<<"$p"
    read -ra x0 <<<"$start"
    n=${#x0[@]}
    dir=$(mktemp -d "/tmp/mgh-bench.XXXXXX")
    vars="" params=""
    for ((k = 1; k <= n; k++)); do
        vars+=" -v x$k={{x$k}}"
        params+="x$k ${x0[k - 1]} -1e6 1e6"$'\n'
    done
    printf 'MGH\nParameterzahl: %d\nName Start Unten Oben\n%s' "$n" "$params" >"$dir/conditio.dat"
    m=$(awk "BEGIN { x1 = 1; x2 = 1; x3 = 1; x4 = 1; x5 = 1; $body; print m }")
    {
        printf "command awk%s 'BEGIN { %s; for (i = 1; i <= m; i++) printf \"r%%d %%.%dg\\\\n\", i, r[i] }'\n" "$vars" "$body" "$digits"
        for ((i = 1; i <= m; i++)); do printf 'observation r%d 0 1 stdout regex ^r%d (\\S+)\n' "$i" "$i"; done
        printf 'log evolvo-fit.csv\n'
    } >"$dir/evolvo-sim.cfg"
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && "$fit" $options >/dev/null 2>fit.err)
    column=$(head -1 "$dir/evolvo-fit.csv" | tr , '\n' | grep -n '^value$' | cut -d: -f1)
    runs=$(awk -F, -v best="$best" -v c="$column" -v tol="$tolerance" \
        'NR > 1 && $c + 0 == $c && (($c <= best * (1 + tol)) || $c < 1e-10) { print NR - 1; found = 1; exit }
         END { if (!found) print "never" }' "$dir/evolvo-fit.csv")
    end=$(sed -n 's/^evolvo-fit: stopped: //p' "$dir/fit.err" | head -1)
    scipy=""
    if [ -n "$python" ]; then
        scipy=$("$python" - "$best" "$n" "$start" "$body" <<'PY'
import math, sys
from scipy.optimize import least_squares
best, n, start, body = float(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
import subprocess
runs = []
def f(x):
    # The same awk residuals, in-process through awk's own arithmetic.
    args = ["awk"] + sum([["-v", "x%d=%.17g" % (k + 1, v)] for k, v in enumerate(x)], [])
    out = subprocess.run(args + ["BEGIN { %s; for (i = 1; i <= m; i++) printf \"%%.17g\\n\", r[i] }" % body],
                         capture_output=True, text=True).stdout.split()
    r = [float(v) for v in out]
    runs.append(sum(v * v for v in r))
    return r
x0 = [float(v) for v in start.split()]
try:
    least_squares(f, x0, method="trf", diff_step=1e-4, max_nfev=100 * (n + 1))
except Exception:
    pass
hit = next((i + 1 for i, s in enumerate(runs) if s <= best * (1 + 1e-6) or s < 1e-10), "never")
print(hit)
PY
        )
    fi
    printf '| %s | %d | %s | %s | %s | %s |\n' "$name" "$n" "$best" "$runs" "$end" "$scipy"
    rm -rf "$dir"
done
