#!/bin/sh
# The example command end to end, with the programs of this build: the fit
# must come out at the least-squares optimum of the shipped points, the run
# must end by itself, no simulator may outlive it, and the committed example
# folder must stay untouched.
#
#   gaussfit_test.sh <repository> <evolvo> <peakprobe>
set -u

wurzel=$1
oben=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit_test.XXXXXX")
kratz=
fehler=0

# A simulator is left only when the command under test failed to clean up.
raeume_auf() {
    if [ -n "$kratz" ] && [ -f "$kratz/simulator.pid" ]; then
        pid=$(cat "$kratz/simulator.pid")
        ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh && kill "$pid"
    fi
    rm -rf "$oben"
}
trap raeume_auf EXIT

falsch() {
    echo "FAILED: $*" >&2
    fehler=1
}

# The optimum that examples/gaussfit/ausgleich.py finds for messdaten.dat,
# and how far off the fit may be: a fifth of a standard error or less.
pruefe_Parameter() {
    awk '
        BEGIN { soll["Amplitude"] = 4.222261; weit["Amplitude"] = 0.01
                soll["Mitte"] = 5.603385;     weit["Mitte"] = 0.003
                soll["Breite"] = 1.108505;    weit["Breite"] = 0.003 }
        /^Coefficients of the individual no\. 0:/ { drin = 1 }
        drin && /^$/ { exit }
        drin && /^Value:/ { wert = $2 }
        drin && $3 == "+/-" {
            name = $1; sub(/:$/, "", name)
            if (!(name in soll)) { print "unknown parameter " name; schlecht = 1; next }
            gesehen[name] = 1
            d = $2 - soll[name]; if (d < 0) d = -d
            if (d > weit[name]) {
                printf "%s = %s, optimum %s +/- %s\n", name, $2, soll[name], weit[name]
                schlecht = 1 } }
        END { for (name in soll) if (!(name in gesehen)) {
                  print name " is missing"; schlecht = 1 }
              if (!(wert + 0 < 0.011460)) { print "value " wert; schlecht = 1 }
              exit schlecht }' "$1"
}

# Everything but the fit must hold on every run.
pruefe_Lauf() {
    kratz=$1
    log=$2
    status=$3
    if [ "$status" -ne 0 ]; then
        falsch "run_gaussfit.sh ended with status $status"
        cat "$log" >&2
    fi
    grep -q "still running after" "$log" && falsch "the run did not stop by itself"
    grep -q "All files of the run are in $kratz" "$log" || falsch "the scratch folder is not named"
    grep -q "Breite:" "$log" || falsch "the fitted parameters are not printed"
    [ -f "$kratz/Status.Erg" ] || falsch "no Status.Erg"
    [ -e "$kratz/simulator.pid" ] && falsch "the simulator outlived the run"
    grep -q "left behind" "$log" && falsch "the simulator did not end on the stop message"
    [ -e "$kratz/o2s.msg" ] && falsch "the stop message was not taken"
    grep -q "simulator.sh:" "$log" && falsch "the simulator complained: $(grep simulator.sh: "$log")"
    for datei in Status.Erg gaussfit.erg gaussfit.his o2s.dat peakprobe evolvo.log; do
        [ -e "$wurzel/examples/gaussfit/$datei" ] &&
            falsch "the run wrote $datei into the committed example folder"
    done
    if command -v gnuplot >/dev/null 2>&1; then
        for bild in anpassung.png verlauf.png; do
            [ -s "$kratz/$bild" ] || falsch "gnuplot is there, but $bild was not drawn"
        done
    fi
}

# An evolution strategy misses the optimum now and then (in trials, none of
# 120 runs of this setting did); a second miss in a row points at a fault.
getroffen=0
for versuch in 1 2; do
    kratz=$oben/lauf$versuch
    log=$oben/ausgabe$versuch.txt
    EVOLVO=$2 PEAKPROBE=$3 ZEITGRENZE=90 timeout -k 5 150 \
        sh "$wurzel/examples/run_gaussfit.sh" "$kratz" >"$log" 2>&1
    pruefe_Lauf "$kratz" "$log" $?
    [ "$fehler" -eq 0 ] || break
    if abweichung=$(pruefe_Parameter "$kratz/Status.Erg"); then
        getroffen=1
        break
    fi
    echo "run $versuch missed the optimum: $abweichung" >&2
done
[ "$fehler" -eq 0 ] && [ "$getroffen" -eq 0 ] && falsch "the fit missed the optimum twice"

[ "$fehler" -eq 0 ] && echo "gaussfit: all checks passed"
exit "$fehler"
