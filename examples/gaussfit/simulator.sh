#!/bin/sh
# Simulator for the Gaussian fit. It answers each of evolvo's requests with
# the mean squared deviation that peakprobe computes between the measured
# points and the bell curve of the requested amplitude, centre and width.
#
# evolvo starts it as "./simulator.sh" in its working directory, with its
# standard output discarded; complaints go to standard error, which stays on
# evolvo's console. Every path below is relative to that working directory.
# To adapt the script, set these in the environment or change the defaults:
#   EVOLVO_PEAKPROBE     the evaluation program                 (./peakprobe)
#   EVOLVO_SIM_DATA      the measured points                    (messdaten.dat)
#   EVOLVO_SIM_TRANSFER  prefix of the transfer files; must equal
#                        "transfer_dir" in strateg.dat           (./)
#   EVOLVO_SIM_OUTPUT    peakprobe's output file                (peakprobe.erg)
#   EVOLVO_SIM_POLL      seconds between two looks for a request (0.01)
#   EVOLVO_SIM_PATIENCE  seconds without a request after which the script
#                        gives up, so that it cannot outlive an evolvo that
#                        was killed                             (120)
#   EVOLVO_SIM_PIDFILE   holds the script's process id while it runs
#                                                               (simulator.pid)
#
# Started by "evolvo --parallel N" as instance K of N, it takes its transfer
# prefix from EVOLVO_TRANSFER, which evolvo sets, and keeps its scratch file
# under that prefix and its process id in simulator.K.pid, so that instances
# never share a file.

peakprobe=${EVOLVO_PEAKPROBE:-./peakprobe}
data=${EVOLVO_SIM_DATA:-messdaten.dat}
transfer=${EVOLVO_TRANSFER:-${EVOLVO_SIM_TRANSFER:-./}}
poll=${EVOLVO_SIM_POLL:-0.01}
patience=${EVOLVO_SIM_PATIENCE:-120}
if [ -n "$EVOLVO_INSTANCE" ]; then
    output=${EVOLVO_SIM_OUTPUT:-${transfer}peakprobe.erg}
    pidfile=${EVOLVO_SIM_PIDFILE:-simulator.$EVOLVO_INSTANCE.pid}
else
    output=${EVOLVO_SIM_OUTPUT:-peakprobe.erg}
    pidfile=${EVOLVO_SIM_PIDFILE:-simulator.pid}
fi

request_file=${transfer}o2s.dat
request_notice=${transfer}o2s.msg
answer_file=${transfer}s2o.dat
answer_notice=${transfer}s2o.msg

complain() {
    echo "simulator.sh: $*" >&2
}

# A short sleep per look keeps the wait off the processor; counting the looks
# spares a clock reading on each of them.
wait_for_request() {
    round=0
    while [ ! -e "$request_notice" ]; do
        round=$((round + 1))
        if [ "$round" -gt "$rounds" ]; then
            complain "no request for $patience s, evolvo seems to be gone; ending"
            exit 1
        fi
        sleep "$poll"
    done
    rm -f "$request_notice"
}

# Keeps the parameter lines as text, so that the answer hands back exactly
# what was received.
read_request() {
    parameter_lines=
    values=
    {
        read -r _ _ count _
        case $count in
            '' | *[!0-9]*)
                complain "$request_file announces no parameter count: '$count'"
                exit 1
                ;;
        esac
        i=0
        while [ "$i" -lt "$count" ]; do
            read -r name value step
            parameter_lines="$parameter_lines$name $value $step
"
            values="$values $value"
            i=$((i + 1))
        done
        read -r _ kennzahl
        read -r _ mama
        read -r _ papa
        read -r _ alter
    } <"$request_file"
}

# peakprobe leaves an earlier output file alone when it fails, so the file is
# removed first: a failed run must yield nan, never the previous value.
evaluate() {
    wert=nan
    # shellcheck disable=SC2086 # the values are split on purpose
    set -- $values
    if [ "$#" -ne 3 ]; then
        complain "request $kennzahl has $# parameters, peakprobe takes 3; answering nan"
        return
    fi
    rm -f "$output"
    "$peakprobe" "$data" "$1" "$2" "$3" "$output" >/dev/null
    status=$?
    if [ "$status" -ne 0 ]; then
        complain "$peakprobe $data $1 $2 $3 $output failed" \
            "with exit status $status; answering nan"
        return
    fi
    mean=
    [ -r "$output" ] && read -r _ _ _ mean _ <"$output"
    case $mean in
        '' | *[!0-9.eE+-]*)
            complain "$output holds no mean for request $kennzahl: '$mean'; answering nan"
            ;;
        *) wert=$mean ;;
    esac
}

# The answer file is complete and closed before its message file appears.
send_answer() {
    {
        printf 'Antwort fuer Kennzahl %s mit %s Parametern\n' "$kennzahl" "$count"
        printf '%s' "$parameter_lines"
        printf 'Mama %s\nPapa %s\nAlter %s\nWert %s\n' "$mama" "$papa" "$alter" "$wert"
    } >"$answer_file"
    : >"$answer_notice"
}

check_setup() {
    [ -x "$peakprobe" ] || complain "$peakprobe is not an executable program (set EVOLVO_PEAKPROBE)"
    [ -r "$data" ] || complain "$data cannot be read (set EVOLVO_SIM_DATA)"
}

rounds=$(awk -v p="$patience" -v t="$poll" 'BEGIN { print int(p / t) }')
echo $$ >"$pidfile"
trap 'rm -f "$pidfile"' EXIT
trap 'exit 1' HUP INT TERM
check_setup

while :; do
    wait_for_request
    read_request
    # The stop message announces no parameters and wants no answer.
    [ "$count" -eq 0 ] && exit 0
    evaluate
    send_answer
done
