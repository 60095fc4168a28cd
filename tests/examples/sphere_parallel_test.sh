#!/bin/sh
# The sphere example run serially and with four instances side by side, with
# the same seed: the parallel run must write the same history, result file
# and Status.Erg, and leave no simulator instance behind.
#
#   sphere_parallel_test.sh <repository> <evolvo_pauselog>
set -u

root=$1
evolvo=$2
top=$(mktemp -d "${TMPDIR:-/tmp}/sphere_parallel_test.XXXXXX")
failed=0

# shellcheck disable=SC2317  # called by the trap
clean_up() {
    for pidfile in "$top"/*/simulator*.pid; do
        [ -f "$pidfile" ] || continue
        pid=$(cat "$pidfile")
        ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh && kill "$pid"
    done
    rm -rf "$top"
}
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

run() {
    dir=$top/$1
    shift
    mkdir "$dir"
    cp "$root/examples/sphere/conditio.dat" "$root/examples/sphere/strateg.dat" \
        "$root/examples/sphere/simulator.sh" "$dir/"
    (cd "$dir" && timeout -k 5 60 "$evolvo" "$@" >console.txt 2>errors.txt)
    status=$?
    [ "$status" -eq 0 ] || fail "evolvo $* ended with status $status: $(cat "$dir/errors.txt")"
}

# Seed 5 stops by "auto_stop" after 17 generations, short of the optimum:
# what counts here is that both runs file the same, not where they end.
run serial --seed 5
run parallel --seed 5 --parallel 4

for file in sphere.his sphere.erg Status.Erg; do
    cmp -s "$top/serial/$file" "$top/parallel/$file" || fail "$file differs"
done
grep -v '^Simulator instances: 4$' "$top/parallel/console.txt" >"$top/parallel_console.txt"
cmp -s "$top/serial/console.txt" "$top/parallel_console.txt" || fail "the console differs"
grep -q '^Simulator instances: 4$' "$top/parallel/console.txt" || fail "the instances are not named"
for k in 1 2 3 4; do
    [ -d "$top/parallel/evolvo.$k" ] || fail "instance $k had no directory of its own"
    [ -e "$top/parallel/simulator.$k.pid" ] && fail "instance $k outlived the run"
done
[ -e "$top/parallel/simulator.pid" ] && fail "an instance used the serial pid file"

[ "$failed" -eq 0 ] && echo "sphere in parallel: all checks passed"
exit "$failed"
