#!/usr/bin/env bash
# Model runs that evolvo-fit needs on the least-squares problems of Moré,
# Garbow and Hillstrom ("Testing unconstrained optimization software", ACM
# TOMS 7, 1981) from their standard starts, beside scipy's least_squares (trf;
# 2-point, 3-point, and 2-point with diff_step 1e-4) and lmfit's leastsq on
# the same residuals and starts. Each problem is a small awk model program
# that prints its residuals, coupled to evolvo-fit by an evolvo-sim
# configuration as observations with target 0; once printing them at full
# precision (%.17g) and once with six significant digits (%.6g).
#
#   bench/mgh.sh [--fit PATH] [--python PATH] [--jobs N] [--options "OPTS"]
#
# Every model run counts, the Jacobian's included, up to a budget of
# 100 (n + 1) runs for every method. A problem counts as solved at the first
# run whose sum of squares, computed at full precision at the point that run
# was given, lies within 1e-6 (and 1e-3) relative of the best known (below
# 1e-10, and 1e-7, where that is 0). Prints Markdown tables and the summary
# figures. --jobs N runs up to N fits at once (3), each one model run at a
# time; --options gives evolvo-fit more options (e.g. "--jacobian broyden").
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
fit=${EVOLVO_FIT:-$root/build/fit/evolvo-fit}
python="" jobs=3 fit_options=""
usage() {
    sed -n '11p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -gt 1 ] || usage
    case $1 in
    --fit) fit=$2 ;;
    --python) python=$2 ;;
    --jobs) jobs=$2 ;;
    --options) fit_options=$2 ;;
    *) usage ;;
    esac
    shift 2
done
case $jobs in '' | *[!0-9]* | 0) usage ;; esac
[ -x "$fit" ] || {
    echo "mgh.sh: no evolvo-fit at $fit; build it or name it with --fit" >&2
    exit 2
}
for p in ${python:-/usr/bin/python3 python3}; do
    if "$p" -c 'import scipy' 2>/dev/null; then
        python=$p
        break
    fi
    python=""
done
peers=()
if [ -z "$python" ]; then
    echo "mgh.sh: scipy is missing (Debian: apt-get install python3-scipy); the scipy and lmfit columns stay empty" >&2
else
    peers=(scipy-2point scipy-3point scipy-1e-4)
    if "$python" -c 'import lmfit' 2>/dev/null; then
        peers+=(lmfit)
    else
        echo "mgh.sh: lmfit is missing (Debian: apt-get install python3-lmfit); its column stays empty" >&2
    fi
fi
methods=(fit scipy-2point scipy-3point scipy-1e-4 lmfit)
levels=(1e-6 1e-3)

# name | start | best known sum of squares | regular (m > n, a residual left
# and J of full rank at the optimum: the standard errors are compared) |
# awk statements that set m and r[1..m] from x1..xn (also x[1..n]).
problems=(
    "Rosenbrock|-1.2 1|0|no|m = 2; r[1] = 10 * (x2 - x1 * x1); r[2] = 1 - x1"
    "Freudenstein–Roth|0.5 -2|48.9842536792400|no|m = 2; r[1] = -13 + x1 + ((5 - x2) * x2 - 2) * x2; r[2] = -29 + x1 + ((x2 + 1) * x2 - 14) * x2"
    "Jennrich–Sampson|0.3 0.4|124.362182355615|no|m = 10; for (i = 1; i <= m; i++) r[i] = 2 + 2 * i - (exp(i * x1) + exp(i * x2))"
    "Bard|1 1 1|0.00821487730657897|yes|m = 15; split(\"0.14 0.18 0.22 0.25 0.29 0.32 0.35 0.39 0.37 0.58 0.73 0.96 1.34 2.10 4.39\", y, \" \"); for (i = 1; i <= m; i++) { v = 16 - i; w = i < v ? i : v; r[i] = y[i] - (x1 + i / (x2 * v + x3 * w)) }"
    "Box 3-D|0 10 20|0|no|m = 10; for (i = 1; i <= m; i++) { t = 0.1 * i; r[i] = exp(-t * x1) - exp(-t * x2) - x3 * (exp(-t) - exp(-10 * t)) }"
    "Kowalik–Osborne|0.25 0.39 0.415 0.39|3.07505603849237e-04|yes|m = 11; split(\"0.1957 0.1947 0.1735 0.1600 0.0844 0.0627 0.0456 0.0342 0.0323 0.0235 0.0246\", y, \" \"); split(\"4 2 1 0.5 0.25 0.167 0.125 0.1 0.0833 0.0714 0.0625\", u, \" \"); for (i = 1; i <= m; i++) r[i] = y[i] - x1 * (u[i] * u[i] + u[i] * x2) / (u[i] * u[i] + u[i] * x3 + x4)"
    "Brown–Dennis|25 5 -5 -1|85822.2016263563|yes|m = 20; for (i = 1; i <= m; i++) { t = i / 5; a = x1 + t * x2 - exp(t); b = x3 + x4 * sin(t) - cos(t); r[i] = a * a + b * b }"
    "Osborne 1|0.5 1.5 -1 0.01 0.02|5.46489469748269e-05|yes|m = 33; split(\"0.844 0.908 0.932 0.936 0.925 0.908 0.881 0.850 0.818 0.784 0.751 0.718 0.685 0.658 0.628 0.603 0.580 0.558 0.538 0.522 0.506 0.490 0.478 0.467 0.457 0.448 0.438 0.431 0.424 0.420 0.414 0.411 0.406\", y, \" \"); for (i = 1; i <= m; i++) { t = 10 * (i - 1); r[i] = y[i] - (x1 + x2 * exp(-t * x4) + x3 * exp(-t * x5)) }"
    "Biggs EXP6|1 2 1 1 1 1|0|no|m = 13; for (i = 1; i <= m; i++) { t = 0.1 * i; r[i] = x3 * exp(-t * x1) - x4 * exp(-t * x2) + x6 * exp(-t * x5) - (exp(-t) - 5 * exp(-10 * t) + 3 * exp(-4 * t)) }"
    "Osborne 2|1.3 0.65 0.65 0.7 0.6 3 5 7 2 4.5 5.5|4.01377362935477e-02|yes|m = 65; split(\"1.366 1.191 1.112 1.013 0.991 0.885 0.831 0.847 0.786 0.725 0.746 0.679 0.608 0.655 0.616 0.606 0.602 0.626 0.651 0.724 0.649 0.649 0.694 0.644 0.624 0.661 0.612 0.558 0.533 0.495 0.500 0.423 0.395 0.375 0.372 0.391 0.396 0.405 0.428 0.429 0.523 0.562 0.607 0.653 0.672 0.708 0.633 0.668 0.645 0.632 0.591 0.559 0.597 0.625 0.739 0.710 0.729 0.720 0.636 0.581 0.428 0.292 0.162 0.098 0.054\", y, \" \"); for (i = 1; i <= m; i++) { t = (i - 1) / 10; r[i] = y[i] - (x1 * exp(-t * x5) + x2 * exp(-(t - x9) ^ 2 * x6) + x3 * exp(-(t - x10) ^ 2 * x7) + x4 * exp(-(t - x11) ^ 2 * x8)) }"
    "Meyer|0.02 4000 250|87.9458551705388|yes|m = 16; split(\"34780 28610 23650 19630 16370 13720 11540 9744 8261 7030 6005 5147 4427 3820 3307 2872\", y, \" \"); for (i = 1; i <= m; i++) { t = 45 + 5 * i; r[i] = x1 * exp(x2 / (t + x3)) - y[i] }"
    "Brown almost-linear|0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5|0|no|m = 10; s = 0; p = 1; for (j = 1; j <= m; j++) { s += x[j]; p *= x[j] }; for (i = 1; i < m; i++) r[i] = x[i] + s - (m + 1); r[m] = p - 1"
)

work=$(mktemp -d "/tmp/mgh-bench.XXXXXX")
if [ "${EVOLVO_MGH_BENCH_KEEP:-}" = 1 ]; then
    echo "mgh.sh: keeping $work" >&2
else
    trap 'rm -rf "$work"' EXIT
fi

# The problem's model program: with -v digits=D and x1..xn its residuals
# "rI VALUE" with D significant digits and "sumsq" at full precision; with
# -v table=1 over an evaluation log, the sum of squares at each logged point.
write_model() { # index
    local name start best regular body n k set="" read=""
    IFS='|' read -r name start best regular body <<<"${problems[$1]}"
    read -ra x0 <<<"$start"
    n=${#x0[@]}
    for ((k = 1; k <= n; k++)); do
        set+="x[$k] = x$k; "
        read+="x$k = \$$((k + 1)); "
    done
    cat >"$work/$1/model.awk" <<EOF
# $name: its residuals at x1..x$n.
function residuals() { ${set}$body }
function sumsq(  k, s) { s = 0; for (k = 1; k <= m; k++) s += r[k] * r[k]; return s }
BEGIN {
    if (table == "") {
        residuals()
        for (k = 1; k <= m; k++) printf "r%d %." digits "g\n", k, r[k]
        printf "sumsq %.17g\n", sumsq()
        exit
    }
    FS = ","
}
FNR > 1 { ${read}residuals(); printf "%.17g\n", sumsq() }
EOF
}

# The sums of squares to reach, one for each level.
targets() { # best
    local level out=""
    for level in "${levels[@]}"; do
        out+=$(awk -v b="$1" -v l="$level" 'BEGIN { printf " %.17g", (b > 0 ? b * (1 + l) : l * 1e-4) }')
    done
    echo "$out"
}

# evolvo-fit as a user couples it: conditio.dat, an evolvo-sim
# configuration with one observation per residual, the default budget.
run_fit() { # index digits
    local name start best regular body dir n m k column
    IFS='|' read -r name start best regular body <<<"${problems[$1]}"
    read -ra x0 <<<"$start"
    n=${#x0[@]}
    dir=$work/$1/fit.$2
    mkdir -p "$dir"
    {
        printf "MGH\nParameterzahl: %d\nName Start Unten Oben\n" "$n"
        for ((k = 1; k <= n; k++)); do printf 'x%d %s -1e6 1e6\n' "$k" "${x0[k - 1]}"; done
    } >"$dir/conditio.dat"
    m=$(awk -v digits=6 -f "$work/$1/model.awk" | grep -c '^r')
    {
        printf 'command awk -v digits=%d' "$2"
        for ((k = 1; k <= n; k++)); do printf ' -v x%d={{x%d}}' "$k" "$k"; done
        printf ' -f %s\n' "$work/$1/model.awk"
        for ((k = 1; k <= m; k++)); do printf 'observation r%d 0 1 stdout regex ^r%d (\\S+)\n' "$k" "$k"; done
    } >"$dir/evolvo-sim.cfg"
    # shellcheck disable=SC2086 # the options are words
    (cd "$dir" && "$fit" $fit_options >/dev/null 2>fit.err)
    column=$(head -1 "$dir/evolvo-fit.csv" | tr , '\n' | grep -n '^value$' | cut -d: -f1)
    # A run that failed (no value) never counts as reaching a target.
    awk -v table=1 -f "$work/$1/model.awk" "$dir/evolvo-fit.csv" |
        paste -d' ' - <(awk -F, -v c="$column" 'NR > 1 { print $c }' "$dir/evolvo-fit.csv") |
        awk -v t="$(targets "$best")" 'BEGIN { k = split(t, target, " ") }
            { for (j = 1; j <= k; j++) if (!(j in hit) && $2 ~ /^[0-9.]+([eE][-+]?[0-9]+)?$/ && $1 + 0 <= target[j] + 0) hit[j] = NR }
            END { for (j = 1; j <= k; j++) printf "%s%s", (j > 1 ? " " : ""), ((j in hit) ? hit[j] : "never"); print "" }' \
            >"$work/$1/fit.$2.runs"
    sed -n 's/^Stopped: //p' "$dir/evolvo-fit.erg" >"$work/$1/fit.$2.end"
    awk '/^ *x[0-9]+: .*\+\/-/ { printf "%s%s", sep, $4; sep = " " } END { print "" }' \
        "$dir/evolvo-fit.erg" >"$work/$1/fit.$2.errors"
    if [ "$2" = 17 ] && [ "$regular" = yes ] && [ -n "$python" ]; then
        "$python" "$here/mgh_reference.py" errors "$work/$1/model.awk" \
            "$(awk '/^ *x[0-9]+: .*\+\/-/ { printf "%s%s", sep, $2; sep = " " }' "$dir/evolvo-fit.erg")" \
            >"$work/$1/curve_fit.errors" 2>"$work/$1/curve_fit.err"
    fi
}

run_peer() { # index digits method
    local name start best regular body n
    IFS='|' read -r name start best regular body <<<"${problems[$1]}"
    read -ra x0 <<<"$start"
    n=${#x0[@]}
    # shellcheck disable=SC2046 # one argument per target
    "$python" "$here/mgh_reference.py" "$3" "$work/$1/model.awk" "$2" "$start" $((100 * (n + 1))) \
        $(targets "$best") >"$work/$1/$3.$2.runs" 2>"$work/$1/$3.$2.err"
}

# Up to --jobs at once; the last problems, the larger ones, first, so that
# they do not hold up the end.
spawn() {
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    "$@" &
}
for ((i = 0; i < ${#problems[@]}; i++)); do
    mkdir -p "$work/$i"
    write_model "$i"
done
for ((i = ${#problems[@]} - 1; i >= 0; i--)); do
    for digits in 17 6; do
        spawn run_fit "$i" "$digits"
        for peer in "${peers[@]}"; do spawn run_peer "$i" "$digits" "$peer"; done
    done
done
wait

# A cell: the runs to 1e-6 / to 1e-3, "–" where a level was not reached.
cell() { # file
    [ -s "$1" ] || return 0
    awk '{ for (j = 1; j <= NF; j++) if ($j == "never") $j = "–"; printf "%s / %s", $1, $2 }' "$1"
}
for digits in 17 6; do
    if [ "$digits" = 17 ]; then
        printf '\nModel printing at full precision (%%.17g): runs to 1e-6 / to 1e-3\n\n'
    else
        printf '\nModel printing six significant digits (%%.6g): runs to 1e-6 / to 1e-3\n\n'
    fi
    printf '| problem | n | m | best known | evolvo-fit | scipy 2-point | scipy 3-point | scipy diff_step 1e-4 | lmfit leastsq | evolvo-fit stopped |\n'
    printf '|---|---|---|---|---|---|---|---|---|---|\n'
    for ((i = 0; i < ${#problems[@]}; i++)); do
        IFS='|' read -r name start best _ _ <<<"${problems[$i]}"
        read -ra x0 <<<"$start"
        m=$(awk -v digits=6 -f "$work/$i/model.awk" | grep -c '^r')
        row="| $name | ${#x0[@]} | $m | $(awk -v b="$best" 'BEGIN { printf "%.6g", b }')"
        for method in "${methods[@]}"; do row+=" | $(cell "$work/$i/$method.$digits.runs")"; done
        printf '%s | %s |\n' "$row" "$(cat "$work/$i/fit.$digits.end")"
    done
done

# The summary: every figure from the runs files, one line "problem digits
# method runs-to-1e-6 runs-to-1e-3" each.
for ((i = 0; i < ${#problems[@]}; i++)); do
    IFS='|' read -r name _ <<<"${problems[$i]}"
    for digits in 17 6; do
        for method in "${methods[@]}"; do
            f=$work/$i/$method.$digits.runs
            [ -s "$f" ] && printf '%s\t%s\t%s\t%s\n' "$name" "$digits" "$method" "$(cat "$f")"
        done
    done
done >"$work/all"
printf '\nProblems solved (of %d)\n\n' "${#problems[@]}"
printf '| method | full precision, 1e-6 | full precision, 1e-3 | six digits, 1e-6 | six digits, 1e-3 |\n|---|---|---|---|---|\n'
for method in "${methods[@]}"; do
    awk -F'\t' -v m="$method" '$3 == m { seen = 1; split($4, r, " "); for (j = 1; j <= 2; j++) if (r[j] ~ /^[0-9]+$/) n[$2 "." j]++ }
        END { if (seen) printf "| %s | %d | %d | %d | %d |\n", (m == "fit" ? "evolvo-fit" : m), n["17.1"], n["17.2"], n["6.1"], n["6.2"] }' "$work/all"
done
awk -F'\t' '
    { split($4, r, " "); for (j = 1; j <= 2; j++) if (r[j] ~ /^[0-9]+$/) {
        key = $1 SUBSEP $2 SUBSEP j
        if ($3 == "fit") mine[key] = r[j]
        else { if (!(key in peer) || r[j] + 0 < peer[key]) peer[key] = r[j] + 0; solvedby[$2 SUBSEP $3 SUBSEP j]++ }
        any[key] = 1 } ; names[$1] = 1 ; order[++k] = $1 }
    function median(a, n,   i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    END {
        printf "\n"
        for (j = 1; j <= 2; j++) {
            n = 0; delete q; list = ""
            for (p in names) { key = p SUBSEP 17 SUBSEP j; if ((key in mine) && (key in peer)) q[++n] = mine[key] / peer[key] }
            printf "- full precision, %s: median ratio of evolvo-fit'"'"'s runs to the fewest of the peers %s over %d problems solved by both (target ≤ 0.9)\n",
                j == 1 ? "1e-6" : "1e-3", n ? sprintf("%.2f", median(q, n)) : "-", n
        }
        for (j = 1; j <= 2; j++) {
            best = 0
            for (key in solvedby) { split(key, s, SUBSEP); if (s[1] == 6 && s[3] == j && solvedby[key] > best) best = solvedby[key] }
            n = 0; for (key in mine) { split(key, s, SUBSEP); if (s[2] == 6 && s[3] == j) n++ }
            printf "- six digits, %s: evolvo-fit solves %d, the best peer %d (target at least twice as many)\n", j == 1 ? "1e-6" : "1e-3", n, best
        }
        for (d = 17; d >= 6; d -= 11) {
            missed = ""; none = ""; seen_p = ""
            for (i = 1; i <= k; i++) { p = order[i]; if (index(seen_p, "|" p "|")) continue; seen_p = seen_p "|" p "|"
                key = p SUBSEP d SUBSEP 1
                if ((key in peer) && !(key in mine)) missed = missed (missed ? ", " : "") p
                if (!(key in any)) none = none (none ? ", " : "") p }
            printf "- %s, 1e-6: solved by a peer but not by evolvo-fit: %s; by no method: %s\n",
                d == 17 ? "full precision" : "six digits", missed ? missed : "none", none ? none : "none"
        }
    }' "$work/all"

# The standard errors on the regular problems: evolvo-fit's (forward
# differences) against curve_fit's with central differences, each from
# evolvo-fit's estimate at full precision.
if [ -n "$python" ]; then
    printf '\nStandard errors against curve_fit (3-point), full precision\n\n'
    printf '| problem | evolvo-fit | curve_fit | largest relative difference |\n|---|---|---|---|\n'
    for ((i = 0; i < ${#problems[@]}; i++)); do
        IFS='|' read -r name _ _ regular _ <<<"${problems[$i]}"
        [ "$regular" = yes ] || continue
        mine=$(cat "$work/$i/fit.17.errors")
        theirs=$(cat "$work/$i/curve_fit.errors" 2>/dev/null)
        [ -n "$theirs" ] || theirs="(failed: $(tail -1 "$work/$i/curve_fit.err"))"
        difference=$(awk -v a="$mine" -v b="$theirs" 'BEGIN { n = split(a, x, " "); split(b, y, " "); d = -1
            for (k = 1; k <= n; k++) { if (x[k] + 0 != x[k] || y[k] + 0 != y[k] || y[k] == 0) { d = -1; break }
                e = x[k] / y[k] - 1; if (e < 0) e = -e; if (e > d) d = e }
            if (d >= 0) printf "%.2g", d; else printf "-" }')
        # Error bars at a point short of the optimum say nothing of the method.
        solved=$(cut -d' ' -f1 "$work/$i/fit.17.runs")
        [ "$solved" != never ] || difference="$difference (evolvo-fit short of 1e-6)"
        printf '| %s | %s | %s | %s |\n' "$name" "$mine" "$theirs" "$difference"
    done
fi
