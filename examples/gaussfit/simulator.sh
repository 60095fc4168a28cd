#!/bin/sh
# Simulator for the Gaussian fit. It answers each of evolvo's requests with
# the mean squared deviation that peakprobe computes between the measured
# points and the bell curve of the requested amplitude, centre and width.
#
# evolvo starts it as "./simulator.sh" in its working directory, with its
# standard output discarded; complaints go to standard error, which stays on
# evolvo's console. Every path below is relative to that working directory.
# To adapt the script, set these in the environment or change the defaults:
#   PEAKPROBE  the evaluation program                     (./peakprobe)
#   MESSDATEN  the measured points                        (messdaten.dat)
#   TRANSFER   prefix of the transfer files; must equal
#              "transfer_dir" in strateg.dat               (./)
#   ERGEBNIS   peakprobe's output file                    (peakprobe.erg)
#   TAKT       seconds between two looks for a request    (0.01)
#   GEDULD     seconds without a request after which the script gives up,
#              so that it cannot outlive an evolvo that was killed (120)
#   PIDDATEI   holds the script's process id while it runs (simulator.pid)

PEAKPROBE=${PEAKPROBE:-./peakprobe}
MESSDATEN=${MESSDATEN:-messdaten.dat}
TRANSFER=${TRANSFER:-./}
ERGEBNIS=${ERGEBNIS:-peakprobe.erg}
TAKT=${TAKT:-0.01}
GEDULD=${GEDULD:-120}
PIDDATEI=${PIDDATEI:-simulator.pid}

ANFRAGE=${TRANSFER}o2s.dat
ANFRAGESIGNAL=${TRANSFER}o2s.msg
ANTWORT=${TRANSFER}s2o.dat
ANTWORTSIGNAL=${TRANSFER}s2o.msg

melde() {
    echo "simulator.sh: $*" >&2
}

# A short sleep per look keeps the wait off the processor; counting the looks
# spares a clock reading on each of them.
warte_auf_Anfrage() {
    runde=0
    while [ ! -e "$ANFRAGESIGNAL" ]; do
        runde=$((runde + 1))
        if [ "$runde" -gt "$RUNDEN" ]; then
            melde "no request for $GEDULD s, evolvo seems to be gone; ending"
            exit 1
        fi
        sleep "$TAKT"
    done
    rm -f "$ANFRAGESIGNAL"
}

# Keeps the parameter lines as text, so that the answer hands back exactly
# what was received.
lies_Anfrage() {
    Parameterzeilen=
    Werte=
    {
        read -r _ _ Anzahl _
        case $Anzahl in
            '' | *[!0-9]*)
                melde "$ANFRAGE announces no parameter count: '$Anzahl'"
                exit 1
                ;;
        esac
        i=0
        while [ "$i" -lt "$Anzahl" ]; do
            read -r name wert streu
            Parameterzeilen="$Parameterzeilen$name $wert $streu
"
            Werte="$Werte $wert"
            i=$((i + 1))
        done
        read -r _ Kennzahl
        read -r _ Mama
        read -r _ Papa
        read -r _ Alter
    } <"$ANFRAGE"
}

# peakprobe leaves an earlier output file alone when it fails, so the file is
# removed first: a failed run must yield nan, never the previous value.
bewerte() {
    Wert=nan
    # shellcheck disable=SC2086 # the values are split on purpose
    set -- $Werte
    if [ "$#" -ne 3 ]; then
        melde "request $Kennzahl has $# parameters, peakprobe takes 3; answering nan"
        return
    fi
    rm -f "$ERGEBNIS"
    "$PEAKPROBE" "$MESSDATEN" "$1" "$2" "$3" "$ERGEBNIS" >/dev/null
    status=$?
    if [ "$status" -ne 0 ]; then
        melde "$PEAKPROBE $MESSDATEN $1 $2 $3 $ERGEBNIS failed" \
            "with exit status $status; answering nan"
        return
    fi
    gelesen=
    [ -r "$ERGEBNIS" ] && read -r _ _ _ gelesen _ <"$ERGEBNIS"
    case $gelesen in
        '' | *[!0-9.eE+-]*)
            melde "$ERGEBNIS holds no mean for request $Kennzahl: '$gelesen'; answering nan"
            ;;
        *) Wert=$gelesen ;;
    esac
}

# The answer file is complete and closed before its message file appears.
antworte() {
    {
        printf 'Antwort fuer Kennzahl %s mit %s Parametern\n' "$Kennzahl" "$Anzahl"
        printf '%s' "$Parameterzeilen"
        printf 'Mama %s\nPapa %s\nAlter %s\nWert %s\n' "$Mama" "$Papa" "$Alter" "$Wert"
    } >"$ANTWORT"
    : >"$ANTWORTSIGNAL"
}

pruefe_Umgebung() {
    [ -x "$PEAKPROBE" ] || melde "$PEAKPROBE is not an executable program (set PEAKPROBE)"
    [ -r "$MESSDATEN" ] || melde "$MESSDATEN cannot be read (set MESSDATEN)"
}

RUNDEN=$(awk -v g="$GEDULD" -v t="$TAKT" 'BEGIN { print int(g / t) }')
echo $$ >"$PIDDATEI"
trap 'rm -f "$PIDDATEI"' EXIT
trap 'exit 1' HUP INT TERM
pruefe_Umgebung

while :; do
    warte_auf_Anfrage
    lies_Anfrage
    # The stop message announces no parameters and wants no answer.
    [ "$Anzahl" -eq 0 ] && exit 0
    bewerte
    antworte
done
