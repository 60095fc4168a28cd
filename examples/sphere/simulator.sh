#!/bin/sh
# The sphere x1^2 + x2^2 + ..., least (0) at the origin, as a simulator for
# evolvo. The value has three decimals, so near the origin every offspring
# reads 0.000, none counts as better, and "auto_stop" ends the run.
# As instance K of "evolvo --parallel N" it takes its prefix from
# EVOLVO_TRANSFER and keeps its process id in simulator.K.pid.
P=${EVOLVO_TRANSFER:-./}  # else must equal "transfer_dir" in strateg.dat
pidfile=simulator${EVOLVO_INSTANCE:+.$EVOLVO_INSTANCE}.pid
echo $$ >"$pidfile"  # lets the runner end a simulator left behind
trap 'rm -f "$pidfile"' EXIT
while :; do
    while [ ! -e "${P}o2s.msg" ]; do sleep 0.002; done
    rm -f "${P}o2s.msg"
    awk -v out="${P}s2o.dat" '
        NR == 1 { n = $3; if (n == 0) { stop = 1; exit } next }
        NR <= n + 1 { line[NR] = $0; sum += $2 * $2; next }
        { id[$1] = $2 }
        END { if (stop) exit 1  # the stop message wants no answer
              printf "Antwort fuer Kennzahl %s mit %d Parametern\n", id["Kennzahl"], n >out
              for (i = 2; i <= n + 1; i++) print line[i] >out
              printf "Mama %s\nPapa %s\nAlter %s\nWert %.3f\n", id["Mama"], id["Papa"],
                     id["Alter"], sum >out
              close(out) }' "${P}o2s.dat" || exit 0
    : >"${P}s2o.msg"
done
