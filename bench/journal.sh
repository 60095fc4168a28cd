#!/bin/sh
# The journal's cost and its replay speed, with the instant simulator:
# evaluations per second of runs without and with --journal, in turn, three
# of each (each run ends by the file "stop" after SECONDS), then the time to replay the journal of
# the longer run (a resume whose journal ends with the stop, so that nothing
# is evaluated live), and its peak resident memory. Uses the build of evolvo
# whose pauses are only logged.
#   bench/journal.sh BUILD_DIR [SECONDS]
set -e
build=$(cd "${1:?usage: journal.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-5}
evolvo=$build/tests/support/evolvo_pauselog
simulator=$build/bench/instant_simulator
work=$(mktemp -d)
trap 'kill $(cat "$work"/sim.pid 2>/dev/null) 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkdir transfer
printf 'Kugel Parameterzahl: 3\nName Start Unten Oben\nx 3 -10 10\ny 2 -10 10\nz 1 -10 10\n' >conditio.dat
printf '#!/bin/sh\nexec %s --transfer transfer/ --idle-s 30 --log %s/sim.log --pid %s/sim.pid\n' "$simulator" "$work" "$work" >sim.sh
chmod +x sim.sh
printf 'GAV-0.5 minimize\nsimulator_name %s/sim.sh\noptidelay 0\nindividual_number 20\nbest 4\ninbreeding 0\ndisplay 1\nresult_file result.erg\nhistory_file history.txt\ntransfer_dir transfer/\ntau0 0.3\ntau1 0.3\ninit_var 0.5\nauto_stop 1000000\n' "$work" >strateg.dat

timed_run() {
    rm -f stop sim.log history.txt result.erg Status.Erg
    (sleep "$seconds"; touch stop) &
    "$evolvo" "$@" >/dev/null 2>&1
    wait
    sleep 0.3
    wc -l <sim.log
}

plain=0
journal=0
for _ in 1 2 3; do
    plain=$((plain + $(timed_run --seed 1)))
    rm -f run.journal
    journal=$((journal + $(timed_run --seed 1 --journal run.journal)))
done
seconds=$((3 * seconds))
recorded=$(grep -c '^eval' run.journal)
# The record of the stop stays, the end of the run goes: the resume replays
# every evaluation and then stops.
grep -v '^end' run.journal >replay.journal
/usr/bin/time -f '%e %U %S %M' -o replay.time "$evolvo" --resume replay.journal >/dev/null 2>&1
read -r elapsed user system rss <replay.time
awk -v p="$plain" -v j="$journal" -v s="$seconds" -v n="$recorded" -v e="$elapsed" -v c="$user" -v k="$system" -v m="$rss" -v b="$(wc -c <replay.journal)" 'BEGIN {
    printf "without journal: %.0f evaluations/s\n", p / s
    printf "with journal:    %.0f evaluations/s (%.1f%% fewer)\n", j / s, 100 * (p - j) / p
    printf "replay:          %d evaluations in %.2f s (%.2f s of processor time), %.0f evaluations/s, start-up and stop included\n", n, e, c + k, n / e
    printf "replay memory:   %.1f MB peak resident for a journal of %.1f MB\n", m / 1024, b / 1048576
}'
