#!/bin/sh
# The example's simulator on its own, driven through the transfer files the
# way evolvo drives it: an answer echoes the request and carries peakprobe's
# mean; a failed evaluation is answered with nan, never with the previous
# value; the stop message ends the script without an answer; and without
# requests it gives up by itself.
#
#   simulator_test.sh <repository> <peakprobe>
set -u

wurzel=$1
peakprobe=$2
kratz=$(mktemp -d "${TMPDIR:-/tmp}/simulator_test.XXXXXX")
fehler=0
sim_pid=

raeume_auf() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$kratz"
}
trap raeume_auf EXIT

falsch() {
    echo "FAILED: $*" >&2
    fehler=1
}

# peakprobe, or a failure with status 3 while the file "versage" exists.
cat >"$kratz/stummel.sh" <<EOT
#!/bin/sh
[ -e versage ] && exit 3
exec "$peakprobe" "\$@"
EOT
chmod +x "$kratz/stummel.sh"
cp "$wurzel/examples/gaussfit/simulator.sh" "$wurzel/examples/gaussfit/messdaten.dat" "$kratz/"

starte() {
    (cd "$kratz" && exec env PEAKPROBE=./stummel.sh GEDULD="${1:-30}" ./simulator.sh \
        >/dev/null 2>simulator.err) &
    sim_pid=$!
}

# Sends one request; $1 is the parameter count, the rest its lines.
frage() {
    anzahl=$1
    shift
    {
        echo "Individuum mit $anzahl Parametern"
        for zeile in "$@"; do echo "$zeile"; done
        printf 'Kennzahl 4711\nMama     12\nPapa     345\nAlter    0\n'
    } >"$kratz/o2s.dat"
    : >"$kratz/o2s.msg"
}

# Waits up to 5 s for the answer and takes it, as evolvo would.
hole_Antwort() {
    i=0
    while [ ! -e "$kratz/s2o.msg" ]; do
        i=$((i + 1))
        [ "$i" -gt 100 ] && { falsch "no answer within 5 s"; return 1; }
        sleep 0.05
    done
    rm -f "$kratz/s2o.msg"
    antwort=$(cat "$kratz/s2o.dat")
    rm -f "$kratz/s2o.dat"
}

endet_binnen() {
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

starte
frage 3 "Amplitude 4.2 1.5E-05" "Mitte 5.6 0.25" "Breite 1.1 0.1"
if hole_Antwort; then
    (cd "$kratz" && "$peakprobe" messdaten.dat 4.2 5.6 1.1 erwartet.erg >/dev/null)
    read -r _ _ _ mittel <"$kratz/erwartet.erg"
    erwartet="Antwort fuer Kennzahl 4711 mit 3 Parametern
Amplitude 4.2 1.5E-05
Mitte 5.6 0.25
Breite 1.1 0.1
Mama 12
Papa 345
Alter 0
Wert $mittel"
    [ "$antwort" = "$erwartet" ] || falsch "answer differs:
$antwort
--- expected:
$erwartet"
    [ -e "$kratz/o2s.msg" ] && falsch "o2s.msg was not removed"
fi

: >"$kratz/versage"
frage 3 "Amplitude 1 1" "Mitte 2 1" "Breite 3 1"
if hole_Antwort; then
    wert=$(echo "$antwort" | sed -n 's/^Wert //p')
    [ "$wert" = nan ] || falsch "a failed peakprobe was answered with '$wert', not nan"
    grep -q "failed with exit status 3" "$kratz/simulator.err" ||
        falsch "the failure is not reported on standard error: $(cat "$kratz/simulator.err")"
fi
rm -f "$kratz/versage"

frage 0
if endet_binnen 100; then
    [ "$status" -eq 0 ] || falsch "stop message: exit status $status"
    [ -e "$kratz/s2o.msg" ] || [ -e "$kratz/s2o.dat" ] && falsch "the stop message was answered"
    [ -e "$kratz/o2s.msg" ] && falsch "the stop message's o2s.msg was left"
    [ -e "$kratz/simulator.pid" ] && falsch "simulator.pid was left after the stop"
else
    falsch "the simulator did not end on the stop message"
fi

rm -f "$kratz/simulator.err"
starte 0.3
if endet_binnen 100; then
    [ "$status" -ne 0 ] || falsch "giving up for want of requests ended with status 0"
    grep -q "no request" "$kratz/simulator.err" || falsch "giving up is not reported"
else
    falsch "the simulator did not give up without requests"
fi

[ "$fehler" -eq 0 ] && echo "simulator: all checks passed"
exit "$fehler"
