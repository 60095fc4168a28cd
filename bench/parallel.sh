#!/usr/bin/env bash
# What evaluating offspring side by side gains: evolvo against the instant
# simulator with a fixed work time per evaluation (200 ms), λ = 32 offspring
# (individual_number 40, best 8), once serially and then with --parallel 1, 2,
# 4, 8 and 16. For each it prints the wall time per generation, the least
# possible (⌈λ/N⌉ evaluations one after another) and the speedup over
# --parallel 1. Nothing is judged; it fails only when a run went wrong.
#
#   bench/parallel.sh [--evolvo P] [--simulator P] [--work-ms N]
#                     [--generations G] [--instances "1 2 4 8 16"]
#
# Without --evolvo and --simulator it builds both in build-bench beside this
# folder (EVOLVO_BENCH_BUILD for another), as run.sh does. Each run is timed
# over G generations (default 3) after its first, then ended by the stop file.
# About two minutes with the defaults.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
evolvo="" simulator="" work_ms=200 generations=3 instances="1 2 4 8 16"
offspring=32 best=8

while [ $# -gt 1 ]; do
    case $1 in
    --evolvo) evolvo=$2 ;;
    --simulator) simulator=$2 ;;
    --work-ms) work_ms=$2 ;;
    --generations) generations=$2 ;;
    --instances) instances=$2 ;;
    *) break ;;
    esac
    shift 2
done
if [ $# -gt 0 ]; then
    sed -n '9,10p' "$0" >&2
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
if ! (cd "$scratch/help" && timeout 10 "$evolvo" --help 2>&1) | grep -q -- '--parallel'; then
    echo "parallel benchmark: needs evolvo --parallel, which $evolvo does not have"
    exit 0
fi

write_run() {
    local dir=$1
    mkdir -p "$dir/transfer"
    printf 'Kugel Parameterzahl: 4\nName Start Unten Oben\n' >"$dir/conditio.dat"
    printf 'x%d 3 -5 5\n' 1 2 3 4 >>"$dir/conditio.dat"
    # auto_stop is out of reach: the stop file ends every run.
    printf '%s\n' 'GAV-0.5 minimize' 'simulator_name ./simulator.sh' 'optidelay 0' \
        "individual_number $((offspring + best))" "best $best" 'inbreeding 0' 'display 1' \
        'result_file result.erg' 'history_file history.txt' 'transfer_dir transfer/' \
        'tau0 0.3' 'tau1 0.3' 'init_var 0.5' 'auto_stop 100000' >"$dir/strateg.dat"
    cat >"$dir/simulator.sh" <<EOF
#!/bin/sh
prefix=\${EVOLVO_TRANSFER:-transfer/}
exec '$simulator' --transfer "\$prefix" --work-ms $work_ms --idle-s 60 --pid "\${prefix}simulator.pid"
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

# One run; its seconds per generation on stdout, or nothing when it failed.
# timeout passes a SIGTERM on to evolvo, which then stops its instances.
measure() {
    local dir=$scratch/$1 output figure status
    shift
    write_run "$dir"
    output=$(
        cd "$dir" || exit 1
        (echo "$BASHPID" >evolvo.pid && exec timeout 300 stdbuf -oL "$evolvo" "$@" 2>err.txt) |
            time_generations "$dir"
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

echo "parallel benchmark: λ = $offspring offspring, $work_ms ms per evaluation," \
    "$generations generations timed, $(nproc) cores"
printf '%-10s %14s %14s %9s\n' instances s/generation "least s/gen" speedup
least() { awk -v n="$1" -v l="$offspring" -v w="$work_ms" \
    'BEGIN { printf "%.3f", int((l + n - 1) / n) * w / 1000 }'; }
serial=$(measure serial --seed 1) || exit 1
printf '%-10s %14s %14s %9s\n' serial "$serial" "$(least 1)" -
one=
for n in $instances; do
    figure=$(measure "parallel-$n" --parallel "$n" --seed 1) || exit 1
    [ -z "$one" ] && [ "$n" -eq 1 ] && one=$figure
    speedup=-
    [ -n "$one" ] && speedup=$(awk -v a="$one" -v b="$figure" 'BEGIN { printf "%.2f", a / b }')
    printf '%-10s %14s %14s %9s\n' "$n" "$figure" "$(least "$n")" "$speedup"
done
