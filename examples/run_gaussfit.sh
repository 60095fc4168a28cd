#!/bin/sh
# The Gaussian-fit example in one command: builds evolvo and peakprobe, fits
# a bell curve to examples/gaussfit/messdaten.dat in a scratch copy of that
# folder, and prints the fitted parameters.
#
#   examples/run_gaussfit.sh [scratch directory]
#
# Without an argument the scratch directory is a new one under /tmp; a given
# one must be new or empty. The committed example files are never written.
# Environment:
#   BAUORDNER   build directory (default: build-beispiel in the repository)
#   EVOLVO, PEAKPROBE   prebuilt programs; when both are set, nothing is built
#   ZEITGRENZE  seconds after which the run is told to stop (default 120)
set -eu

hier=$(cd "$(dirname "$0")" && pwd)
wurzel=$(dirname "$hier")
vorlage=$hier/gaussfit
zeitgrenze=${ZEITGRENZE:-120}

baue() {
    bau=${BAUORDNER:-$wurzel/build-beispiel}
    echo "Building evolvo and peakprobe in $bau ..."
    mkdir -p "$bau"
    # A fresh directory needs no test framework; an existing one keeps the
    # options it was configured with.
    optionen=
    [ -f "$bau/CMakeCache.txt" ] || optionen=-DEVOLVO_TESTS=OFF
    # shellcheck disable=SC2086 # empty or one word
    if ! { cmake -S "$wurzel" -B "$bau" $optionen &&
        cmake --build "$bau" -j2 --target evolvo peakprobe; } >"$bau/gaussfit-bau.log" 2>&1; then
        cat "$bau/gaussfit-bau.log" >&2
        echo "run_gaussfit.sh: the build failed" >&2
        exit 1
    fi
    EVOLVO=$bau/optimizer/evolvo
    PEAKPROBE=$bau/peakprobe/peakprobe
}

richte_Kratzordner_ein() {
    # Named only once it is known to be ours: the clean-up looks into it.
    if [ $# -gt 0 ]; then
        mkdir -p "$1"
        if [ -n "$(ls -A "$1")" ]; then
            echo "run_gaussfit.sh: $1 is not empty" >&2
            exit 1
        fi
        kratz=$(cd "$1" && pwd)
    else
        kratz=$(mktemp -d "${TMPDIR:-/tmp}/gaussfit.XXXXXX")
    fi
}

fuelle_Kratzordner() {
    for datei in "$vorlage"/*; do
        if [ -f "$datei" ]; then cp -p "$datei" "$kratz"/; fi
    done
    cp -p "$PEAKPROBE" "$kratz/peakprobe"
}

absolut() {
    echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# Started in the background, evolvo ignores the interrupt key; so an
# interrupted run ends it here. The simulator notes its process id; one that
# outlives evolvo (evolvo was killed, or the stop message went astray) is
# ended too, and only if the id still belongs to it.
raeume_auf() {
    if [ -n "${evolvo_pid:-}" ] && kill -0 "$evolvo_pid" 2>/dev/null; then
        kill "$evolvo_pid" 2>/dev/null || :
    fi
    [ -n "${kratz:-}" ] && [ -f "$kratz/simulator.pid" ] || return 0
    pid=$(cat "$kratz/simulator.pid")
    if ps -p "$pid" -o args= 2>/dev/null | grep -q simulator.sh; then
        echo "run_gaussfit.sh: ending the simulator left behind (process $pid)" >&2
        kill "$pid" 2>/dev/null || :
    fi
    rm -f "$kratz/simulator.pid"
}

# evolvo stops by itself through "auto_stop". Should it not, the stop file
# asks it to, and if even that goes unheard it is ended.
lasse_laufen() {
    echo "Running evolvo in $kratz (its console goes to evolvo.log) ..."
    (
        cd "$kratz"
        exec env -u MESSDATEN -u TRANSFER -u ERGEBNIS -u TAKT -u GEDULD -u PIDDATEI \
            PEAKPROBE=./peakprobe "$EVOLVO" >evolvo.log
    ) &
    evolvo_pid=$!
    sekunden=0
    while kill -0 "$evolvo_pid" 2>/dev/null; do
        sleep 1
        sekunden=$((sekunden + 1))
        if [ "$sekunden" -eq "$zeitgrenze" ]; then
            echo "run_gaussfit.sh: still running after $zeitgrenze s, creating the stop file" >&2
            : >"$kratz/stop"
        elif [ "$sekunden" -eq $((zeitgrenze + 30)) ]; then
            echo "run_gaussfit.sh: evolvo does not stop; ending it" >&2
            kill "$evolvo_pid" 2>/dev/null || :
        fi
    done
    status=0
    wait "$evolvo_pid" || status=$?
    echo "evolvo ended after $sekunden s with exit status $status."
    return "$status"
}

zeige_Ergebnis() {
    erg=$kratz/Status.Erg
    if [ ! -f "$erg" ]; then
        echo "run_gaussfit.sh: evolvo wrote no Status.Erg; see $kratz/evolvo.log" >&2
        return 1
    fi
    echo
    echo "Fitted parameters, individual no. 0 of Status.Erg:"
    sed -n 1p "$erg"
    awk '/^Coefficients of the individual no\. 0:/ { drin = 1 }
         drin && /^$/ { exit }
         drin' "$erg"
    # The parents of the last generation come from its offspring alone, so
    # the best value ever seen may lie a few generations back.
    awk '/^Active problem:/ { gen = "" }
         $1 == "Gen" { gsub(/[,;]/, ""); gen = $3; wert = $6 }
         END { if (gen != "") printf "Best value of the run: %s in generation %d (result file gaussfit.erg)\n", wert, gen }' \
        "$kratz/gaussfit.his"
    if command -v python3 >/dev/null 2>&1; then
        echo
        echo "Least-squares optimum for comparison (ausgleich.py):"
        (cd "$kratz" && python3 ausgleich.py) | sed 's/^/    /'
    fi
}

zeichne() {
    echo
    if command -v gnuplot >/dev/null 2>&1; then
        (cd "$kratz" && sh ./zeichne.sh) || echo "run_gaussfit.sh: zeichne.sh failed" >&2
    else
        echo "No pictures: gnuplot is not installed (Debian: apt-get install gnuplot-nox)."
    fi
}

richte_Kratzordner_ein "$@"
if [ -z "${EVOLVO:-}" ] || [ -z "${PEAKPROBE:-}" ]; then
    baue
fi
EVOLVO=$(absolut "$EVOLVO")
PEAKPROBE=$(absolut "$PEAKPROBE")
trap raeume_auf EXIT
trap 'exit 130' INT TERM HUP
fuelle_Kratzordner
lauf_status=0
lasse_laufen || lauf_status=$?
raeume_auf
zeige_Ergebnis || lauf_status=1
zeichne
echo
echo "All files of the run are in $kratz"
exit "$lauf_status"
