#!/bin/sh
# The Gaussian-fit example's simulator on its own, driven through the
# transfer files the way evolvo drives it: an answer echoes the request and
# carries peakprobe's mean; a failed evaluation is answered with nan, never
# with the previous value; the stop message ends the script without an
# answer; and without requests it gives up by itself.
#
#   gaussfit_simulator_test.sh <repository> <peakprobe>
set -u

root=$1
peakprobe=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit_simulator_test.XXXXXX")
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

# peakprobe, or a failure with status 3 while the file "fail_now" exists.
cat >"$scratch/stub.sh" <<EOT
#!/bin/sh
[ -e fail_now ] && exit 3
exec "$peakprobe" "\$@"
EOT
chmod +x "$scratch/stub.sh"
cp "$root/examples/gaussfit/simulator.sh" "$root/examples/gaussfit/messdaten.dat" "$scratch/"

start() {
    (cd "$scratch" && exec env EVOLVO_PEAKPROBE=./stub.sh EVOLVO_SIM_PATIENCE="${1:-30}" ./simulator.sh \
        >/dev/null 2>simulator.err) &
    sim_pid=$!
}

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

start
ask 3 "Amplitude 4.2 1.5E-05" "Mitte 5.6 0.25" "Breite 1.1 0.1"
# The value is peakprobe's mean for these three over the shipped points.
if take_answer; then
    expected="Antwort fuer Kennzahl 4711 mit 3 Parametern
Amplitude 4.2 1.5E-05
Mitte 5.6 0.25
Breite 1.1 0.1
Mama 12
Papa 345
Alter 0
Wert 0.011851"
    [ "$answer" = "$expected" ] || fail "answer differs:
$answer
--- expected:
$expected"
    [ -e "$scratch/o2s.msg" ] && fail "o2s.msg was not removed"
fi

: >"$scratch/fail_now"
ask 3 "Amplitude 1 1" "Mitte 2 1" "Breite 3 1"
if take_answer; then
    wert=$(echo "$answer" | sed -n 's/^Wert //p')
    [ "$wert" = nan ] || fail "a failed peakprobe was answered with '$wert', not nan"
    grep -q "failed with exit status 3" "$scratch/simulator.err" ||
        fail "the failure is not reported on standard error: $(cat "$scratch/simulator.err")"
fi
rm -f "$scratch/fail_now"

ask 0
if ends_within 100; then
    [ "$status" -eq 0 ] || fail "stop message: exit status $status"
    [ -e "$scratch/s2o.msg" ] || [ -e "$scratch/s2o.dat" ] && fail "the stop message was answered"
    [ -e "$scratch/o2s.msg" ] && fail "the stop message's o2s.msg was left"
    [ -e "$scratch/simulator.pid" ] && fail "simulator.pid was left after the stop"
else
    fail "the simulator did not end on the stop message"
fi

rm -f "$scratch/simulator.err"
start 0.3
if ends_within 100; then
    [ "$status" -ne 0 ] || fail "giving up for want of requests ended with status 0"
    grep -q "no request" "$scratch/simulator.err" || fail "giving up is not reported"
else
    fail "the simulator did not give up without requests"
fi

[ "$failed" -eq 0 ] && echo "gaussfit simulator: all checks passed"
exit "$failed"
