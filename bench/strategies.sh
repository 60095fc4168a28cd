#!/usr/bin/env bash
# How many evaluations each strategy needs: evolvo's own strategy (es),
# evolvo --strategy cma and Debian's python3-cmaes as the reference, on the
# shifted sphere, a rotated ellipsoid (condition 1e6), Rosenbrock and the
# sphere in the box [0, 1]^n with half its optimum outside the box
# (boxsphere, from the box's centre), each in every dimension and with every
# seed, against an instant simulator
# (bench/function_simulator.cpp). Prints a Markdown table of the median
# evaluations to reach the target value and the share of runs that reached it
# within the budget, with the ratios the targets speak of. Then the same for
# the multimodal Rastrigin (bounds ±5.12), Ackley (±32.768) and Schwefel
# 2.26 (±500, its optimum moved to 420 in every coordinate, near the bound) in 10
# dimensions, each run from a start drawn uniformly in the box for its seed,
# with the reference restarting with doubled populations. Last, what ended
# the runs, per strategy and function.
#
#   bench/strategies.sh [--evolvo P] [--simulator P] [--python P] [--seeds N]
#                       [--dims "10 30"] [--functions "sphere ellipsoid rosenbrock boxsphere"]
#                       [--jobs N] [--sigma S0] [--target V] [--budget N]
#                       [--auto-stop G] [--ellipsoid-optimum shifted|origin] [--quick]
#                       [--multimodal "rastrigin ackley schwefel"] [--multimodal-seeds 10]
#                       [--multimodal-budget 200000] [--restarts 9]
#                       [--strategies "es cma python"] [--bound-handling fold|penalty] [--asynchronous N]
#
# Without --evolvo and --simulator it builds both in build-bench beside this
# folder (EVOLVO_BENCH_BUILD for another), as run.sh does. --quick: 10
# dimensions and 2 seeds. --sigma: the initial step size of cma and of the
# reference (2; cma reads it as "init_var" S0 / 200, relative to the range);
# on boxsphere it is 0.3 of the box for both.
# --auto-stop: "auto_stop" of evolvo's runs, in generations (100), so that a
# stalled run ends before its budget. --python: the interpreter that has the
# module cmaes (default python3, then /usr/bin/python3; as root the package is
# installed with apt-get when neither has it). --ellipsoid-optimum: the
# ellipsoid's optimum at 0, started at 5 (origin, the default), or at o_i = i
# (shifted). A request shows six significant digits, so around o_i = i the
# grid of representable points is too coarse for the ellipsoid to get below
# the target anywhere but in the optimum's own cell, which no method finds.
# The exit status is 1 when a run went wrong. The budget is 30000 evaluations
# up to 10 dimensions and 100000 * n / 30 above, unless --budget sets one for all. About
# fifteen minutes on 15 cores with the defaults (Schwefel's runs spend their
# whole budget). EVOLVO_STRATEGIES_KEEP=1 keeps the
# runs' directories (under /tmp, transfer files under /dev/shm).
# --multimodal: the multimodal functions ("" for none), in 10 dimensions,
# with --multimodal-seeds seeds (10; 2 with --quick) and a budget of
# --multimodal-budget evaluations (200000). Their first step size is 0.2 of
# the range for cma and the reference ("init_var" 0.2), and es starts with
# "init_var" 0.2 of the range too. --restarts: the restarts (9) of the
# reference and of evolvo cma on these functions, each with twice the
# population from a fresh uniform start. --strategies: only these of the
# three (all that are available by default). --bound-handling: passed to
# every evolvo cma run (evolvo's own default, fold, without it), so that the
# penalty of earlier versions can be measured against the fold.
# --asynchronous N: every evolvo cma run with --asynchronous on N instances
# and the method's own λ (--population), so that it can be set against the
# synchronous run; the budget is shared out among the instances, and the
# evaluations are all that the instances answered up to the stop, the hit's
# own and the few still out then included.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
evolvo="" simulator="" python="" seeds=5 dims="10 30" functions="sphere ellipsoid rosenbrock boxsphere"
jobs=$(nproc) sigma=2 target=1e-8 budget="" auto_stop=100 ellipsoid_optimum=origin
multimodal="rastrigin ackley schwefel" multimodal_seeds=10 multimodal_budget=200000 restarts=9
multimodal_dim=10 only="" bound_handling="" asynchronous=""

usage() {
    sed -n '17,23s/^# \{0,1\}//p' "$0" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --quick)
        dims=10 seeds=2 multimodal_seeds=2
        shift
        continue
        ;;
    --evolvo | --simulator | --python | --seeds | --dims | --functions | --jobs | --sigma | \
        --target | --budget | --auto-stop | --ellipsoid-optimum | --multimodal | \
        --multimodal-seeds | --multimodal-budget | --restarts | --strategies | --bound-handling | \
        --asynchronous)
        [ $# -gt 1 ] || usage
        ;;
    *) usage ;;
    esac
    case $1 in
    --evolvo) evolvo=$2 ;;
    --simulator) simulator=$2 ;;
    --python) python=$2 ;;
    --seeds) seeds=$2 ;;
    --dims) dims=$2 ;;
    --functions) functions=$2 ;;
    --jobs) jobs=$2 ;;
    --sigma) sigma=$2 ;;
    --target) target=$2 ;;
    --budget) budget=$2 ;;
    --auto-stop) auto_stop=$2 ;;
    --ellipsoid-optimum) ellipsoid_optimum=$2 ;;
    --multimodal) multimodal=$2 ;;
    --multimodal-seeds) multimodal_seeds=$2 ;;
    --multimodal-budget) multimodal_budget=$2 ;;
    --restarts) restarts=$2 ;;
    --strategies) only=$2 ;;
    --bound-handling) bound_handling=$2 ;;
    --asynchronous) asynchronous=$2 ;;
    esac
    shift 2
done
for f in $functions; do
    case $f in sphere | ellipsoid | rosenbrock | boxsphere) ;; *) usage ;; esac
done
for f in $multimodal; do
    case $f in rastrigin | ackley | schwefel) ;; *) usage ;; esac
done
case $ellipsoid_optimum in shifted | origin) ;; *) usage ;; esac
case $bound_handling in '' | fold | penalty) ;; *) usage ;; esac
case $asynchronous in '' | [1-9] | [1-9][0-9]) ;; *) usage ;; esac

if [ -z "$evolvo" ] || [ -z "$simulator" ]; then
    build=${EVOLVO_BENCH_BUILD:-$here/../build-bench}
    cmake -S "$here" -B "$build" >/dev/null || exit 1
    cmake --build "$build" -j 4 --target evolvo function_simulator >/dev/null || exit 1
    evolvo=${evolvo:-$build/optimizer/evolvo}
    simulator=${simulator:-$build/function_simulator}
fi
# The runs start in directories of their own.
evolvo=$(realpath "$evolvo") && simulator=$(realpath "$simulator") || exit 1

scratch=$(mktemp -d /tmp/evolvo-strategies.XXXXXX) || exit 1
# The transfer files on a file system in memory where there is one.
shm=""
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/evolvo-strategies.XXXXXX)
transfer_root=${shm:-$scratch/transfer}
mkdir -p "$scratch/results" "$transfer_root"

# Runs cut short and any simulator that outlived its run, by the pids they
# wrote; only processes of this benchmark are ended.
clean_up() {
    local file pid
    for file in "$scratch"/runs/*/evolvo.pid "$scratch"/runs/*/simulator.pid; do
        [ -e "$file" ] || continue
        pid=$(cat "$file")
        grep -qs -e evolvo -e function_simulator -e cmaes_reference "/proc/$pid/cmdline" &&
            kill -KILL "$pid" 2>/dev/null
    done
    [ -n "${EVOLVO_STRATEGIES_KEEP:-}" ] || rm -rf "$scratch" ${shm:+"$shm"}
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- what there is to compare -----------------------------------------------------

mkdir "$scratch/help"
has_cma=0
(cd "$scratch/help" && timeout 10 "$evolvo" --help 2>&1) | grep -q -- '--strategy' && has_cma=1

# The reference: the first interpreter that has the module, or the Debian
# package installed for the system's own when running as root.
find_python() {
    local candidate
    for candidate in ${python:-python3 /usr/bin/python3}; do
        "$candidate" -c 'import cmaes' 2>/dev/null && echo "$candidate" && return 0
    done
    return 1
}
if ! reference=$(find_python) && [ -z "$python" ] && [ "$(id -u)" = 0 ] &&
    command -v apt-get >/dev/null; then
    echo "strategies: installing python3-cmaes ..." >&2
    { DEBIAN_FRONTEND=noninteractive apt-get install -y python3-cmaes ||
        { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y python3-cmaes; }; } \
        >"$scratch/apt.log" 2>&1
    reference=$(find_python)
fi
if [ -z "$reference" ]; then
    echo "strategies: python3-cmaes is not installed and cannot be installed here" \
        "(as root: apt-get install python3-cmaes); its column is skipped" >&2
fi

strategies="es"
[ "$has_cma" = 1 ] && strategies="$strategies cma"
[ -n "$reference" ] && strategies="$strategies python"
if [ -n "$only" ]; then
    for s in $only; do
        case $s in es | cma | python) ;; *) usage ;; esac
    done
    strategies=$(for s in $strategies; do [[ " $only " == *" $s "* ]] && echo "$s"; done | paste -sd' ')
fi

popsize() { awk -v n="$1" 'BEGIN { print 4 + int(3 * log(n)) }'; }
is_multimodal() { case $1 in rastrigin | ackley | schwefel) return 0 ;; *) return 1 ;; esac; }
# The functions whose bounds are part of the problem.
is_bounded() { is_multimodal "$1" || [ "$1" = boxsphere ]; }
# budget_for N FUNCTION
budget_for() {
    if is_multimodal "${2:-}"; then
        echo "$multimodal_budget"
    elif [ -n "$budget" ]; then
        echo "$budget"
    else
        awk -v n="$1" 'BEGIN { print n <= 10 ? 30000 : int(100000 * n / 30) }'
    fi
}
upper_for() {
    case $1 in rastrigin) echo 5.12 ;; ackley) echo 32.768 ;; schwefel) echo 500 ;; boxsphere) echo 1 ;;
    *) echo 100 ;; esac
}
lower_for() {
    if [ "$1" = boxsphere ]; then echo 0; else echo "-$(upper_for "$1")"; fi
}
# The first step size: 0.2 of the range for the multimodal functions.
sigma_for() {
    if is_multimodal "$1"; then
        awk -v u="$(upper_for "$1")" 'BEGIN { printf "%.6g", 0.4 * u }'
    elif [ "$1" = boxsphere ]; then
        echo 0.3
    else
        echo "$sigma"
    fi
}
# The start of a bounded run, the same for evolvo and the reference: drawn
# for the seed, or the box's centre for boxsphere.
start_for() {
    local function=$1 n=$2 seed=$3 upper i
    if [ "$function" = boxsphere ]; then
        for ((i = 1; i <= n; i++)); do echo 0.5; done
        return
    fi
    upper=$(upper_for "$function")
    "$simulator" --start "$n" --seed "$seed" --lower "-$upper" --upper "$upper"
}

# --- one run of each kind ------------------------------------------------------------

# The problem: the start 5 from the optimum in every coordinate, bounds ±100;
# for a bounded function its bounds and its start.
write_problem() {
    local dir=$1 function=$2 n=$3 seed=$4 i start upper lower
    printf '%s Parameters: %d\nName Start Lower Upper\n' "$function" "$n" >"$dir/conditio.dat"
    if is_bounded "$function"; then
        upper=$(upper_for "$function") lower=$(lower_for "$function")
        i=1
        for start in $(start_for "$function" "$n" "$seed"); do
            printf 'x%d %s %s %s\n' "$i" "$start" "$lower" "$upper" >>"$dir/conditio.dat"
            i=$((i + 1))
        done
        return
    fi
    for ((i = 1; i <= n; i++)); do
        case $function in
        rosenbrock) start=6 ;;
        ellipsoid) [ "$ellipsoid_optimum" = origin ] && start=5 || start=$((i + 5)) ;;
        *) start=$((i + 5)) ;;
        esac
        printf 'x%d %d -100 100\n' "$i" "$start" >>"$dir/conditio.dat"
    done
}

# es: 15 parents, 100 individuals, the customary learning rates. cma: λ
# offspring and μ parents as python3-cmaes takes them, and the same step
# size, relative to the range of 200.
write_strategy() {
    local dir=$1 strategy=$2 n=$3 transfer=$4 function=$5 lambda mu individuals best tau0 tau1
    local init_var
    lambda=$(popsize "$n") mu=$(($(popsize "$n") / 2))
    if [ "$strategy" = es ]; then
        individuals=100 best=15 init_var=0.2
        is_multimodal "$function" &&
            init_var=$(awk -v u="$(upper_for "$function")" 'BEGIN { printf "%.6g", 0.4 * u }')
        tau0=$(awk -v n="$n" 'BEGIN { printf "%.6f", 1 / sqrt(2 * n) }')
        tau1=$(awk -v n="$n" 'BEGIN { printf "%.6f", 1 / sqrt(2 * sqrt(n)) }')
    else
        individuals=$((lambda + mu)) best=$mu tau0=0.3 tau1=0.3
        init_var=$(awk -v s="$(sigma_for "$function")" -v u="$(upper_for "$function")" \
            -v l="$(lower_for "$function")" 'BEGIN { printf "%.6g", s / (u - l) }')
    fi
    printf '%s\n' 'GAV-0.5' 'minimize' 'simulator_name ./simulator.sh' 'optidelay 0' \
        "individual_number $individuals" "best $best" 'inbreeding 0' 'display 1' \
        'result_file result.erg' 'history_file history.txt' "transfer_dir $transfer" \
        "tau0 $tau0" "tau1 $tau1" "init_var $init_var" "auto_stop $auto_stop" >"$dir/strateg.dat"
}

write_simulator() {
    local dir=$1 function=$2 n=$3 transfer=$4 share=${5:-1}
    cat >"$dir/simulator.sh" <<EOF
#!/bin/sh
exec '$simulator' --function $function --transfer "\${EVOLVO_TRANSFER:-$transfer}" --target $target \\
    --budget $(($(budget_for "$n" "$function") / share)) --ellipsoid-optimum $ellipsoid_optimum \\
    --result "result\${EVOLVO_INSTANCE:+.\$EVOLVO_INSTANCE}.txt" --pid simulator.pid --idle-s 120
EOF
    chmod +x "$dir/simulator.sh"
}

# The result line of a run, "evaluations E hit H best B ended WHY", into the
# results.
file_result() {
    local name=$1 line=$2
    printf '%s %s\n' "${name//-/ }" "$line" >"$scratch/results/$name"
}

run_evolvo() {
    local name=$1 strategy=$2 function=$3 n=$4 seed=$5 dir transfer status
    dir=$scratch/runs/$name transfer=$transfer_root/$name/
    mkdir -p "$dir" "$transfer"
    write_problem "$dir" "$function" "$n" "$seed"
    write_strategy "$dir" "$strategy" "$n" "$transfer" "$function"
    local options=(--seed "$seed") share=1
    [ "$strategy" = cma ] && options+=(--strategy cma)
    if [ "$strategy" = cma ] && [ -n "$asynchronous" ]; then
        options+=(--asynchronous --parallel "$asynchronous" --population "$(popsize "$n")")
        share=$asynchronous
    fi
    write_simulator "$dir" "$function" "$n" "$transfer" "$share"
    [ "$strategy" = cma ] && [ -n "$bound_handling" ] && options+=(--bound-handling "$bound_handling")
    # The multimodal functions need the method's restarts, as the reference has them.
    case $strategy:$function in cma:rastrigin | cma:ackley | cma:schwefel) options+=(--restarts "$restarts") ;; esac
    (
        cd "$dir" || exit 1
        echo "$BASHPID" >evolvo.pid
        exec timeout 1800 "$evolvo" "${options[@]}" >console.txt 2>err.txt
    )
    status=$?
    [ "$share" -gt 1 ] && instances_result "$dir" >"$dir/result.txt"
    if [ "$status" != 0 ] || ! [ -s "$dir/result.txt" ]; then
        echo "strategies: $name: evolvo ended with status $status:" >&2
        tail -n 3 "$dir/err.txt" >&2
        return 1
    fi
    file_result "$name" "$(cat "$dir/result.txt") ended $(ended_by "$dir")"
}

# The result line of a run on several instances, each of which counts only
# its own evaluations and writes its own result file: their sum, a hit when
# one of them hit, and the best of them.
instances_result() {
    cat "$1"/result.[0-9]*.txt /dev/null | awk '
        { e += $2; if ($4 > 0) hit = 1; if (best == "" || $6 + 0 < best + 0) best = $6 }
        END { printf "evaluations %d hit %d best %s\n", e, hit ? e : 0, best == "" ? "nan" : best }'
}

# What ended an evolvo run, from its last "stopped" line: the stop file the
# simulator made (at the target or at the end of the budget), "auto_stop",
# or the first word of any other reason (a stopping rule of the method, once
# the run ends by them).
ended_by() {
    local dir=$1 line
    line=$(grep '^evolvo: stopped' "$dir/err.txt" | tail -n 1)
    case $line in
    *'the file "stop"'*)
        if [ "$(awk '{ print $4 }' "$dir/result.txt")" != 0 ]; then echo target; else echo budget; fi
        ;;
    *'"auto_stop"'*) echo auto_stop ;;
    *'stopping rule "'*) line=${line#*stopping rule \"} && echo "${line%%\"*}" ;;
    '') echo none ;;
    *) line=${line#evolvo: stopped by } && line=${line%%[ :;,]*} && echo "${line//\"/}" ;;
    esac
}

run_python() {
    local name=$1 function=$3 n=$4 seed=$5 line extra=()
    if is_bounded "$function"; then
        extra=(--lower "$(lower_for "$function")" --upper "$(upper_for "$function")"
            "--start=$(start_for "$function" "$n" "$seed" | paste -sd,)")
        is_multimodal "$function" && extra+=(--restarts "$restarts")
    fi
    if ! line=$("$reference" "$here/cmaes_reference.py" --function "$function" --dim "$n" \
        --seed "$seed" --sigma "$(sigma_for "$function")" --budget "$(budget_for "$n" "$function")" \
        --target "$target" --popsize "$(popsize "$n")" --rotation "$scratch/rotation.$n" \
        --ellipsoid-optimum "$ellipsoid_optimum" "${extra[@]}" 2>"$scratch/$name.err"); then
        echo "strategies: $name: the reference failed:" >&2
        tail -n 3 "$scratch/$name.err" >&2
        return 1
    fi
    file_result "$name" "$line"
}

run_one() {
    if [ "$2" = python ]; then run_python "$@"; else run_evolvo "$@"; fi
}

# --- all runs, up to --jobs at once ------------------------------------------------

for n in $dims $multimodal_dim; do
    "$simulator" --rotation "$n" >"$scratch/rotation.$n" || exit 1
    if [ -n "$reference" ]; then
        echo "strategies: rotation for n = $n orthogonal to" \
            "$("$reference" "$here/cmaes_reference.py" --check-rotation "$scratch/rotation.$n")" >&2
    fi
done

echo "strategies: $(wc -w <<<"$strategies") strategies, functions $functions, n = $dims," \
    "$seeds seeds; ${multimodal:-no multimodal functions}${multimodal:+ in $multimodal_dim dimensions, $multimodal_seeds seeds}; $jobs at once ..." >&2
started=$EPOCHREALTIME
failed=0
running=0
start_run() {
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_one "$2-$3-$4-$5" "$2" "$3" "$4" "$5" &
    running=$((running + 1))
}
# The longest runs first: the multimodal ones, then the largest dimensions.
for function in $multimodal; do
    for strategy in $strategies; do
        for ((seed = 1; seed <= multimodal_seeds; seed++)); do
            start_run "" "$strategy" "$function" "$multimodal_dim" "$seed"
        done
    done
done
for n in $(tr ' ' '\n' <<<"$dims" | sort -rn); do
    for function in $functions; do
        for strategy in $strategies; do
            for ((seed = 1; seed <= seeds; seed++)); do
                start_run "" "$strategy" "$function" "$n" "$seed"
            done
        done
    done
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')

# --- the table ---------------------------------------------------------------------

# Per strategy, function and dimension: the median of the evaluations to the
# target, a run that missed it counting as more than any (so the median is
# "> budget" when half or more missed), the runs that reached it, and the
# median best value of those that did not.
summary() {
    cat "$scratch"/results/* 2>/dev/null | awk '
    function median(list, count,    x, i, j, t) {
        split(list, x, " ")
        for (i = 2; i <= count; i++)
            for (j = i; j > 1 && x[j - 1] > x[j]; j--) {
                t = x[j]; x[j] = x[j - 1]; x[j - 1] = t
            }
        if (count % 2) return x[(count + 1) / 2]
        # a miss in the middle makes the median one
        return x[count / 2 + 1] >= 1e18 ? 1e18 : (x[count / 2] + x[count / 2 + 1]) / 2
    }
    {
        key = $1 " " $2 " " $3
        runs[key]++
        hits[key] = hits[key] " " ($8 > 0 ? $8 : 1e18)
        if ($8 > 0) reached[key]++
        else misses[key] = misses[key] " " $10
    }
    END {
        for (key in runs) {
            m = median(hits[key], runs[key])
            miss = runs[key] - reached[key]
            printf "%s %d %d %s %s\n", key, runs[key], reached[key], (m >= 1e18 ? -1 : m),
                (miss ? median(misses[key], miss) : "-")
        }
    }'
}
summary >"$scratch/summary"

# One cell: "4,321 (5/5)", or "> 30,000 (1/5), best 3.2e-06".
cell() {
    local strategy=$1 function=$2 n=$3
    awk -v s="$strategy" -v f="$function" -v n="$n" -v budget="$(budget_for "$n" "$function")" '
    function grouped(x,    t, out) {
        t = sprintf("%d", x + 0.5)
        for (out = ""; length(t) > 3; t = substr(t, 1, length(t) - 3))
            out = "," substr(t, length(t) - 2) out
        return t out
    }
    $1 == s && $2 == f && $3 == n {
        text = ($6 < 0 ? "> " grouped(budget) : grouped($6)) " (" $5 "/" $4 ")"
        if ($5 < $4) text = text sprintf(", best %.1e", $7)
        print text
        found = 1
    }
    END { if (!found) print "-" }' "$scratch/summary"
}

field() {
    awk -v s="$1" -v f="$2" -v n="$3" -v k="$4" '$1 == s && $2 == f && $3 == n { print $k }' \
        "$scratch/summary"
}

# cma / python3-cmaes: within 1.2 of the median, and no fewer runs reaching
# the target.
cma_ratio() {
    local function=$1 n=$2
    if [ "$has_cma" != 1 ] || [ -z "$reference" ]; then
        echo "-"
        return
    fi
    awk -v c="$(field cma "$function" "$n" 6)" -v p="$(field python "$function" "$n" 6)" \
        -v cr="$(field cma "$function" "$n" 5)" -v pr="$(field python "$function" "$n" 5)" '
    BEGIN {
        if (c == "" || p == "") { print "-"; exit }
        if (c < 0 && p < 0) ratio = "both miss"
        else if (c < 0) ratio = "cma misses"
        else if (p < 0) ratio = "python misses"
        else ratio = sprintf("%.2f", c / p)
        good = (c >= 0 || p < 0) && (p < 0 || c <= 1.2 * p) && cr >= pr
        print ratio (good ? " (yes)" : " (no)")
    }'
}

# es / cma on the sphere: at least 5.
es_ratio() {
    local function=$1 n=$2
    if [ "$function" != sphere ] || [ "$has_cma" != 1 ]; then
        echo "-"
        return
    fi
    awk -v e="$(field es "$function" "$n" 6)" -v c="$(field cma "$function" "$n" 6)" \
        -v budget="$(budget_for "$n" "$function")" '
    BEGIN {
        if (e == "" || c == "") { print "-"; exit }
        if (c < 0) { print "cma misses (no)"; exit }
        if (e < 0) { printf "> %.1f (yes)\n", budget / c; exit }
        printf "%.1f (%s)\n", e / c, (e >= 5 * c ? "yes" : "no")
    }'
}

echo
echo "Evaluations to reach $target (median over $seeds seeds; a run that misses it counts" \
    "as more than any) and the runs that reached it within the budget; σ0 = $sigma," \
    "ellipsoid optimum $ellipsoid_optimum, cma's bound handling ${bound_handling:-fold}." \
    "$seconds s on $(nproc) cores."
echo
echo "| function | n | es | cma | python3-cmaes | cma / python3-cmaes (target ≤ 1.2, no more misses) | es / cma (target ≥ 5) |"
echo "|---|---|---|---|---|---|---|"
for n in $dims; do
    for function in $functions; do
        cma="cma: not available in this evolvo"
        [ "$has_cma" = 1 ] && cma=$(cell cma "$function" "$n")
        python="python3-cmaes: not installed"
        [ -n "$reference" ] && python=$(cell python "$function" "$n")
        echo "| $function | $n | $(cell es "$function" "$n") | $cma | $python |" \
            "$(cma_ratio "$function" "$n") | $(es_ratio "$function" "$n") |"
    done
done

# The sphere in the box: cma's median in 30 dimensions within 15,000.
if [[ " $functions " == *" boxsphere "* ]] && [[ " $dims " == *" 30 "* ]] && [ "$has_cma" = 1 ]; then
    median=$(field cma boxsphere 30 6)
    verdict=no
    [ -n "$median" ] && [ "${median%.*}" -ge 0 ] && [ "${median%.*}" -le 15000 ] && verdict=yes
    [ "${median:-"-1"}" = -1 ] && median="more than $(budget_for 30 boxsphere)"
    echo
    echo "boxsphere, n = 30: cma needs a median of $median evaluations (target ≤ 15,000: $verdict)."
fi

# The multimodal functions: the reference with its restarts.
if [ -n "$multimodal" ]; then
    echo
    echo "Multimodal, n = $multimodal_dim, $multimodal_seeds seeds, budget" \
        "$multimodal_budget, starts uniform in the box; python3-cmaes restarts up to" \
        "$restarts times with doubled populations, and so does evolvo cma (--restarts $restarts, from λ = $(popsize "$multimodal_dim"))."
    echo
    echo "| function | n | es | cma | python3-cmaes (restarts) | cma / python3-cmaes (target ≤ 1.2, no more misses) | cma solved (target ≥ 9/10; schwefel ≥ 7/10) |"
    echo "|---|---|---|---|---|---|---|"
    for function in $multimodal; do
        n=$multimodal_dim
        cma="cma: not available in this evolvo"
        [ "$has_cma" = 1 ] && cma=$(cell cma "$function" "$n")
        python="python3-cmaes: not installed"
        [ -n "$reference" ] && python=$(cell python "$function" "$n")
        solved=$(field cma "$function" "$n" 5)
        verdict="-"
        share=9
        [ "$function" = schwefel ] && share=7
        [ -n "$solved" ] && verdict="$solved/$multimodal_seeds ($([ "$solved" -ge $((multimodal_seeds * share / 10)) ] && echo yes || echo no))"
        echo "| $function | $n | $(cell es "$function" "$n") | $cma | $python |" \
            "$(cma_ratio "$function" "$n") | $verdict |"
    done
fi

# What ended each run: the target, the budget, "auto_stop" (evolvo), the
# library's own rules (python3-cmaes), per strategy, function and dimension.
echo
echo "What ended the runs (evolvo: its last \"stopped\" line; python3-cmaes: target, budget or its"
echo "own stopping rules, with the restarts and the last population of each run):"
echo
echo "| strategy | function | n | ended by |"
echo "|---|---|---|---|"
cat "$scratch"/results/* 2>/dev/null | awk '
    { key = $1 " | " $2 " | " $3; why = ($11 == "ended" ? $12 : "?")
      if ($1 == "python") { split(why, part, "/"); sub("restarts=", "", part[2]); sub("lambda=", "λ ", part[3])
          tally[key, part[1]]++; detail[key] = detail[key] sprintf(" %s:%s", $4, part[2] "r/" part[3]) }
      else tally[key, why]++
      keys[key] = 1 }
    END {
        for (key in keys) {
            text = ""
            for (pair in tally) { split(pair, kw, SUBSEP); if (kw[1] == key) text = text (text ? ", " : "") kw[2] " " tally[pair] }
            if (key in detail) text = text " (seed:restarts/λ" detail[key] ")"
            print "| " key " | " text " |"
        }
    }' | sort

# The status: 1 when a run went wrong.
[ "$failed" = 0 ]
