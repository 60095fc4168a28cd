#!/bin/sh
# The sphere example's simulator on its own, driven through the transfer
# files the way evolvo drives it: each request is taken (its message file
# removed) and answered with the identity, the parameters as received and
# the sum of squares, for any number of parameters; the stop message ends
# the script without an answer.
#
#   sphere_simulator_test.sh <repository>
set -u

root=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/sphere_simulator_test.XXXXXX")
failed=0
sim_pid=

# shellcheck disable=SC2317  # called by the trap
clean_up() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap clean_up EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

cp "$root/examples/sphere/simulator.sh" "$scratch/"
(cd "$scratch" && exec ./simulator.sh >/dev/null 2>simulator.err) &
sim_pid=$!

# Sends one request; $1 is the parameter count, the rest its lines.
ask() {
    count=$1
    shift
    {
        echo "Individuum mit $count Parametern"
        for line in "$@"; do echo "$line"; done
        printf 'Kennzahl 4711\nMama     12\nPapa     345\nAlter    0\n'
    } >"$scratch/o2s.dat"
    : >"$scratch/o2s.msg"
}

# Waits up to 5 s for the answer and takes it, as evolvo would.
take_answer() {
    i=0
    while [ ! -e "$scratch/s2o.msg" ]; do
        i=$((i + 1))
        [ "$i" -gt 100 ] && { fail "no answer within 5 s"; return 1; }
        sleep 0.05
    done
    rm -f "$scratch/s2o.msg"
    answer=$(cat "$scratch/s2o.dat")
    rm -f "$scratch/s2o.dat"
    if [ -e "$scratch/o2s.msg" ]; then fail "o2s.msg was not removed"; fi
}

expect_answer() {
    [ "$answer" = "$1" ] || fail "answer differs:
$answer
--- expected:
$1"
}

ends_within() {
    i=0
    while kill -0 "$sim_pid" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -gt "$1" ] && return 1
        sleep 0.05
    done
    wait "$sim_pid"
    status=$?
    sim_pid=
}

ask 3 "x1 0.5 0.1" "x2 -1 0.2" "x3 2 0.3"
if take_answer; then
    expect_answer "Antwort fuer Kennzahl 4711 mit 3 Parametern
x1 0.5 0.1
x2 -1 0.2
x3 2 0.3
Mama 12
Papa 345
Alter 0
Wert 5.250"
    [ -e "$scratch/simulator.pid" ] || fail "no simulator.pid while it runs"
fi

# evolvo writes its numbers with %G, exponents included.
ask 2 "a 1E-01 1.5E-05" "b -2E-01 2E-05"
if take_answer; then
    expect_answer "Antwort fuer Kennzahl 4711 mit 2 Parametern
a 1E-01 1.5E-05
b -2E-01 2E-05
Mama 12
Papa 345
Alter 0
Wert 0.050"
fi

ask 0
if ends_within 100; then
    [ "$status" -eq 0 ] || fail "stop message: exit status $status"
    { [ -e "$scratch/s2o.msg" ] || [ -e "$scratch/s2o.dat" ]; } && fail "the stop message was answered"
    [ -e "$scratch/o2s.msg" ] && fail "the stop message's o2s.msg was left"
    [ -e "$scratch/simulator.pid" ] && fail "simulator.pid was left after the stop"
else
    fail "the simulator did not end on the stop message"
fi
[ -s "$scratch/simulator.err" ] && fail "the simulator complained: $(cat "$scratch/simulator.err")"

[ "$failed" -eq 0 ] && echo "sphere simulator: all checks passed"
exit "$failed"
