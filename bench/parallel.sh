#!/usr/bin/env bash
# What evaluating offspring side by side gains, in two tables.
#
# Speedup: evolvo against the instant simulator with a fixed work time per
# evaluation (200 ms), λ = 32 offspring (individual_number 40, best 8), once
# serially and then with --parallel 1, 2, 4, 8 and 16. For each it prints the
# wall time per generation, the least possible (⌈λ/N⌉ evaluations one after
# another) and the speedup over --parallel 1.
#
# Efficiency: total work / N / wall time, when the evaluations take unequal
# times, as real simulators do. The work time is lognormal with a median of
# 200 ms and a spread σ of its logarithm of 0 (equal times), 0.5 and 1.0,
# fixed per request (from its parameters, its Kennzahl and a seed), so that
# every run meets the same durations for the same requests. 10 parameters;
# es with λ = 32, cma with its default λ (10, raised to a multiple of N) and
# with λ = 32, each at N = 4 and 8; for cma also with --asynchronous at σ 0.5
# and 1.0 (es has no asynchronous mode: "–").
#
# Nothing is judged; it fails only when a run went wrong.
#
#   bench/parallel.sh [--evolvo P] [--simulator P] [--work-ms N]
#                     [--generations G] [--instances "1 2 4 8 16"]
#                     [--evaluations E] [--tables "speedup efficiency"]
#
# Without --evolvo and --simulator it builds both in build-bench beside this
# folder (EVOLVO_BENCH_BUILD for another), as run.sh does. --work-ms is the
# fixed time of the speedup table and the median of the efficiency table.
# Each speedup run is timed over G generations (default 3) after its first;
# each efficiency run over about E evaluations (default 160, at least two
# generations) after its first generation. Each run is then ended by the stop
# file. With the defaults about two minutes for the speedup table and five
# for the efficiency table.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
evolvo="" simulator="" work_ms=200 generations=3 instances="1 2 4 8 16"
evaluations=160 tables="speedup efficiency"
offspring=32 best=8

while [ $# -gt 1 ]; do
    case $1 in
    --evolvo) evolvo=$2 ;;
    --simulator) simulator=$2 ;;
    --work-ms) work_ms=$2 ;;
    --generations) generations=$2 ;;
    --instances) instances=$2 ;;
    --evaluations) evaluations=$2 ;;
    --tables) tables=$2 ;;
    *) break ;;
    esac
    shift 2
done
unknown=""
for table in $tables; do
    case $table in speedup | efficiency) ;; *) unknown=$table ;; esac
done
if [ $# -gt 0 ] || [ -n "$unknown" ]; then
    sed -n '20,22p' "$0" >&2
    exit 2
fi

if [ -z "$evolvo" ] || [ -z "$simulator" ]; then
    build=${EVOLVO_BENCH_BUILD:-$here/../build-bench}
    cmake -S "$here" -B "$build" >/dev/null || exit 1
    cmake --build "$build" -j 2 --target evolvo instant_simulator >/dev/null || exit 1
    evolvo=${evolvo:-$build/optimizer/evolvo}
    simulator=${simulator:-$build/instant_simulator}
fi
# The runs start in directories of their own.
evolvo=$(realpath "$evolvo") && simulator=$(realpath "$simulator") || exit 1

scratch=$(mktemp -d /tmp/evolvo-parallel-bench.XXXXXX)
# A run cut short, and any instant simulator that outlived its run, by the
# pids they wrote.
clean_up() {
    local file pid
    for file in "$scratch"/*/evolvo.pid; do
        [ -e "$file" ] && kill -TERM "$(cat "$file")" 2>/dev/null && sleep 2
    done
    for file in "$scratch"/*/transfer/simulator.pid "$scratch"/*/transfer/*/simulator.pid; do
        [ -e "$file" ] || continue
        pid=$(cat "$file")
        grep -qs instant_simulator "/proc/$pid/cmdline" && kill -KILL "$pid"
    done
    rm -rf "$scratch"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# evolvo without options would take any run files it finds for its own.
mkdir "$scratch/help"
(cd "$scratch/help" && timeout 10 "$evolvo" --help >"$scratch/help.txt" 2>&1)
if ! grep -q -- '--parallel' "$scratch/help.txt"; then
    echo "parallel benchmark: needs evolvo --parallel, which $evolvo does not have"
    exit 0
fi

# A run's files: DIR, the number of parameters, and the instant simulator's
# options beyond the transfer prefix and the pid file (put into the script
# as they are, so that they may name the prefix).
write_run() {
    local dir=$1 parameters=$2 i
    shift 2
    mkdir -p "$dir/transfer"
    printf 'Kugel Parameterzahl: %d\nName Start Unten Oben\n' "$parameters" >"$dir/conditio.dat"
    for ((i = 1; i <= parameters; i++)); do printf 'x%d 3 -5 5\n' "$i"; done >>"$dir/conditio.dat"
    # auto_stop is out of reach: the stop file ends every run.
    printf '%s\n' 'GAV-0.5 minimize' 'simulator_name ./simulator.sh' 'optidelay 0' \
        "individual_number $((offspring + best))" "best $best" 'inbreeding 0' 'display 1' \
        'result_file result.erg' 'history_file history.txt' 'transfer_dir transfer/' \
        'tau0 0.3' 'tau1 0.3' 'init_var 0.5' 'auto_stop 100000' >"$dir/strateg.dat"
    cat >"$dir/simulator.sh" <<EOF
#!/bin/sh
prefix=\${EVOLVO_TRANSFER:-transfer/}
exec '$simulator' --transfer "\$prefix" --idle-s 60 --pid "\${prefix}simulator.pid" $*
EOF
    chmod +x "$dir/simulator.sh"
}

# Seconds per generation: the time between the first generation's header and
# the one G generations later, over G. Then the stop file ends the run.
time_generations() {
    local dir=$1 line first="" count=0
    while IFS= read -r line; do
        case $line in Generation:*) ;; *) continue ;; esac
        [ -z "$first" ] && first=$EPOCHREALTIME
        if [ "$count" -eq "$generations" ]; then
            awk -v a="$first" -v b="$EPOCHREALTIME" -v g="$generations" \
                'BEGIN { printf "%.3f\n", (b - a) / g }'
            : >"$dir/stop"
        fi
        count=$((count + 1))
    done
}

# The wall clock at the second generation's header and at the one COUNT
# generations later, as "start end": the first generation, in which the
# instances start, is left out. Then the stop file ends the run.
time_window() {
    local dir=$1 count=$2 line start="" seen=0
    while IFS= read -r line; do
        case $line in Generation:*) ;; *) continue ;; esac
        seen=$((seen + 1))
        [ "$seen" -eq 2 ] && start=$EPOCHREALTIME
        if [ "$seen" -eq $((count + 2)) ]; then
            echo "$start $EPOCHREALTIME"
            : >"$dir/stop"
        fi
    done
}

# One run in $scratch/NAME (written already), timed by TIMER, a function of
# the run's directory and ARG, on the evolvo options that follow; what the
# timer printed, or nothing when the run failed. timeout passes a SIGTERM on
# to evolvo, which then stops its instances.
run_timed() {
    local dir=$scratch/$1 timer=$2 arg=$3 output figure status
    shift 3
    output=$(
        cd "$dir" || exit 1
        (echo "$BASHPID" >evolvo.pid && exec timeout 300 stdbuf -oL "$evolvo" "$@" 2>err.txt) |
            "$timer" "$dir" "$arg"
        echo "status ${PIPESTATUS[0]}"
    )
    figure=$(sed -n '/^[0-9]/p' <<<"$output")
    status=$(sed -n 's/^status //p' <<<"$output")
    rm -f "$dir/evolvo.pid"
    if [ "$status" != 0 ] || [ -z "$figure" ]; then
        echo "parallel benchmark: evolvo $* ended with status $status:" >&2
        tail -n 5 "$dir/err.txt" >&2
        return 1
    fi
    echo "$figure"
}

# One speedup run; its seconds per generation.
measure() {
    write_run "$scratch/$1" 4 --work-ms "$work_ms"
    run_timed "$1" time_generations - "${@:2}"
}

least() {
    awk -v n="$1" -v l="$offspring" -v w="$work_ms" \
        'BEGIN { printf "%.3f", int((l + n - 1) / n) * w / 1000 }'
}

speedup_table() {
    local serial one="" n figure speedup
    echo "parallel benchmark: λ = $offspring offspring, $work_ms ms per evaluation," \
        "$generations generations timed, $(nproc) cores"
    printf '%-10s %14s %14s %9s\n' instances s/generation "least s/gen" speedup
    serial=$(measure serial --seed 1) || return 1
    printf '%-10s %14s %14s %9s\n' serial "$serial" "$(least 1)" -
    for n in $instances; do
        figure=$(measure "parallel-$n" --parallel "$n" --seed 1) || return 1
        [ -z "$one" ] && [ "$n" -eq 1 ] && one=$figure
        speedup=-
        [ -n "$one" ] && speedup=$(awk -v a="$one" -v b="$figure" 'BEGIN { printf "%.2f", a / b }')
        printf '%-10s %14s %14s %9s\n' "$n" "$figure" "$(least "$n")" "$speedup"
    done
}

# The work done within the window "start end", over N and the window's
# length, in percent. Each instance's times file has a line "taken answered
# work" per answer; its work is taken to end when it answered. Only the part
# of each that falls into the window counts, since a generation's first
# requests go out before its header is printed.
efficiency() {
    local dir=$1 n=$2 window=$3
    cat "$dir"/transfer/*/times.txt /dev/null | awk -v n="$n" -v window="$window" '
        BEGIN { split(window, w, " ") }
        {
            from = $2 - $3 > w[1] ? $2 - $3 : w[1]
            to = $2 < w[2] ? $2 : w[2]
            if (to > from) work += to - from
        }
        END { printf "%.0f%%\n", 100 * work / n / (w[2] - w[1]) }'
}

# One efficiency run: its name, N, λ, σ and the evolvo options beyond
# --parallel and --seed. Timed over whole generations: about $evaluations
# evaluations, and at least two generations.
measure_efficiency() {
    local name=$1 n=$2 lambda=$3 spread=$4 count window
    shift 4
    count=$(((evaluations + lambda / 2) / lambda))
    [ "$count" -lt 2 ] && count=2
    # shellcheck disable=SC2016 # the prefix is the instance's, set in its script
    write_run "$scratch/$name" 10 --work-ms "$work_ms" --spread "$spread" --seed 1 \
        --times '"${prefix}times.txt"'
    window=$(run_timed "$name" time_window "$count" --parallel "$n" --seed 1 "$@") || return 1
    efficiency "$scratch/$name" "$n" "$window"
}

# The efficiency of a row with --asynchronous added, at σ 0.5 and 1.0
# ("σ 0.5 / σ 1.0"); "–" for es, which has no asynchronous mode, or for an
# evolvo without it. Its arguments are the row's.
asynchronous_cell() {
    local label=$1 n=$2 lambda=$3 spread cell cells=()
    shift 3
    if [ "$2" != cma ] || ! grep -q -- '--asynchronous' "$scratch/help.txt"; then
        echo "–"
        return
    fi
    for spread in 0.5 1.0; do
        cell=$(measure_efficiency "${label//[^a-z0-9]/}-$n-$spread-async" "$n" "$lambda" \
            "$spread" "$@" --asynchronous) || return 1
        cells+=("$cell")
    done
    echo "${cells[0]} / ${cells[1]}"
}

# One row: its label, N, λ and the evolvo options.
efficiency_row() {
    local label=$1 n=$2 lambda=$3 spread cell cells=() async
    shift 3
    for spread in 0 0.5 1.0; do
        cell=$(measure_efficiency "${label//[^a-z0-9]/}-$n-$spread" "$n" "$lambda" "$spread" "$@") || return 1
        cells+=("$cell")
    done
    async=$(asynchronous_cell "$label" "$n" "$lambda" "$@") || return 1
    printf '%-14s %3s %8s %8s %8s   %s\n' "$label" "$n" "${cells[@]}" "$async"
}

efficiency_table() {
    local n cma
    echo "parallel benchmark: efficiency (total work / N / wall time), 10 parameters," \
        "work times lognormal around $work_ms ms, about $evaluations evaluations timed"
    # Widths in bytes: λ and σ take two each.
    printf '%-15s %3s %8s %9s %9s   %s\n' "strategy (λ)" N equal "σ 0.5" "σ 1.0" asynchronous
    for n in 4 8; do
        efficiency_row "es (32)" "$n" 32 --strategy es || return 1
    done
    for n in 4 8; do
        # The method's λ is 10 at 10 parameters; evolvo raises it to a
        # multiple of N.
        cma=$(((10 + n - 1) / n * n))
        efficiency_row "cma (10->$cma)" "$n" "$cma" --strategy cma || return 1
    done
    for n in 4 8; do
        efficiency_row "cma (32)" "$n" 32 --strategy cma --population 32 || return 1
    done
    echo "asynchronous: --asynchronous at σ 0.5 / σ 1.0; –: es has none."
}

for table in $tables; do
    case $table in
    speedup) speedup_table || exit 1 ;;
    efficiency) efficiency_table || exit 1 ;;
    esac
done
