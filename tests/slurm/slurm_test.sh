#!/usr/bin/env bash
# evolvo's simulator instances as job steps of a Slurm cluster. Needs a
# running cluster that SLURM_CONF names (tests/slurm/one_host_cluster.sh makes
# one on this machine; .ci/slurm.sh runs these tests in it) and reports
# skipped (status 77) without one.
#
#   slurm_test.sh launcher EVOLVO TEST_SIMULATOR
#       eight steps of one allocation over four nodes, started as evolvo's
#       launcher starts an instance, run at the same time, each with its own
#       transfer prefix, and each records its job step and node
#   slurm_test.sh identity EVOLVO TEST_SIMULATOR
#       a run with --parallel 8 through srun in an allocation of four nodes
#       writes the same history, result file and Status.Erg as the serial
#       run with the same seed, its eight instances ran as eight job steps
#       spread over all four nodes, and each ended by its stop message
#
# Where EVOLVO_SLURM_LOG_DIR names the nodes' logs (one_host_cluster.sh sets
# it), each step must also appear as a launch line in its own node's log.
#
# EVOLVO_TEST_KEEP=1 keeps the runs' directories (/tmp/evolvo-slurm-test.*).
set -uo pipefail

mode=${1:?mode}
evolvo=${2:?evolvo program}
test_simulator=${3:?test simulator}
launcher='srun -N1 -n1 --exclusive'
seed=4711
# Eight tasks over four nodes: two steps a node at once.
nodes=4
instances=8

skip() {
    echo "skipped: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ -n "${SLURM_CONF:-}" ] || skip "SLURM_CONF is not set: no Slurm cluster (see .ci/slurm.sh)"
command -v srun >/dev/null || skip "srun not installed"
sinfo -h >/dev/null 2>&1 || skip "sinfo fails: the cluster of $SLURM_CONF does not answer"

scratch=$(mktemp -d /tmp/evolvo-slurm-test.XXXXXX)

# Whatever a failed run left: simulators by the pids they wrote, then the
# allocations they ran in by their job ids.
clean_up() {
    local file pid
    for file in "$scratch"/*/transfer/simulator.pid "$scratch"/*/transfer/*/simulator.pid; do
        [ -e "$file" ] || continue
        pid=$(cat "$file")
        grep -qs test_simulator "/proc/$pid/cmdline" && kill -KILL "$pid"
    done
    sed -n 's/.* job=\([0-9]*\) .*/\1/p' "$scratch"/*/transfer/*/step.txt 2>/dev/null | sort -u |
        while read -r job; do scancel "$job" 2>/dev/null; done
    [ -n "${EVOLVO_TEST_KEEP:-}" ] || rm -rf "$scratch"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The simulator evolvo starts: records where it runs under its own transfer
# prefix, then serves as the test simulator there, so that the test
# simulator's log and pid file are the instance's own too.
write_simulator() {
    local dir=$1
    mkdir -p "$dir/transfer"
    cat >"$dir/simulator.sh" <<EOF
#!/bin/sh
prefix=\${EVOLVO_TRANSFER:-transfer/}
cd "\$prefix" || exit 1
prefix=\$(pwd)/
echo "host=\$(hostname -s) node=\${SLURMD_NODENAME:-none} job=\${SLURM_JOB_ID:-none} step=\${SLURM_STEP_ID:-none} " >step.txt
# The test simulator would take the relative EVOLVO_TRANSFER over --transfer.
EVOLVO_TRANSFER=\$prefix exec '$test_simulator' --transfer "\$prefix" --idle 30 --center 1
EOF
    chmod +x "$dir/simulator.sh"
}

write_run_files() {
    local dir=$1
    write_simulator "$dir"
    cat >"$dir/conditio.dat" <<EOF
Kugel Parameterzahl: 3
Name Start Unten Oben
x1 3 -5 5
x2 -2 -5 5
x3 4 -5 5
EOF
    cat >"$dir/strateg.dat" <<EOF
GAV-0.5 minimize
simulator_name ./simulator.sh
optidelay 0
individual_number 12
best 3
inbreeding 0
display 3
result_file result.erg
history_file history.txt
transfer_dir transfer/
tau0 0.3
tau1 0.3
init_var 0.5
auto_stop 4
EOF
}

# Each step's record, one line per instance directory that has one.
step_records() {
    cat "$1"/transfer/evolvo.*/step.txt 2>/dev/null
}

# One record per instance, all of this host, each a step of a job, no two
# the same step, on all of the allocation's nodes; and each step launched
# by its own node's slurmd, where the logs are known.
check_steps() {
    local records=$1 host node job step
    host=$(hostname -s)
    echo "$records"
    [ "$(echo "$records" | grep -c "^host=$host node=[^ ]* job=[0-9][0-9]* step=[0-9][0-9]* $")" \
        -eq "$instances" ] || fail "expected $instances job steps on $host"
    [ "$(echo "$records" | sed 's/^host=[^ ]* node=[^ ]* //' | sort -u | wc -l)" -eq "$instances" ] ||
        fail "two instances ran as the same job step"
    [ "$(echo "$records" | awk '{ print $2 }' | sort -u | wc -l)" -eq "$nodes" ] ||
        fail "the steps did not run on all $nodes nodes"
    [ -n "${EVOLVO_SLURM_LOG_DIR:-}" ] || return 0
    while read -r _ node job step; do
        node=${node#node=} job=${job#job=} step=${step#step=}
        grep -qs "launch task StepId=$job\.$step " "$EVOLVO_SLURM_LOG_DIR/slurmd.$node.log" ||
            fail "step $job.$step is not in the log of node $node"
    done <<<"$records"
}

stop_message() {
    printf 'Individuum mit 0 Parametern\nKennzahl 0\nMama 0\nPapa 0\nAlter 0\n' >"$1o2s.dat"
    : >"$1o2s.msg"
}

test_launcher() {
    local dir=$scratch/launcher k tries
    write_simulator "$dir"
    cd "$dir" || fail "no $dir"
    for ((k = 1; k <= instances; k++)); do mkdir -p "transfer/evolvo.$k"; done
    # All have recorded their step before any is stopped, so they ran at the
    # same time: the steps do not wait for one another.
    salloc -N"$nodes" -n"$instances" sh -c "
        for k in \$(seq $instances); do
            EVOLVO_TRANSFER=transfer/evolvo.\$k/ EVOLVO_INSTANCE=\$k EVOLVO_INSTANCES=$instances \
                $launcher ./simulator.sh &
        done
        wait" &
    local allocation=$!
    for ((tries = 0; tries < 300; tries++)); do
        [ "$(step_records . | wc -l)" -eq "$instances" ] && break
        sleep 0.1
    done
    for ((k = 1; k <= instances; k++)); do stop_message "transfer/evolvo.$k/"; done
    wait "$allocation" || fail "salloc ended with status $?"
    check_steps "$(step_records .)"
    for ((k = 1; k <= instances; k++)); do ended_by_stop_message "transfer/evolvo.$k/"; done
    echo "$instances steps at once on $nodes nodes, each stopped by its own stop message"
}

# The instance behind the prefix got its stop message and its process is
# gone, within a few seconds of evolvo's end.
ended_by_stop_message() {
    local prefix=$1 pid tries
    pid=$(cat "${prefix}simulator.pid" 2>/dev/null)
    for ((tries = 0; tries < 50; tries++)); do
        [ -e "${prefix}stopped" ] && ! grep -qs test_simulator "/proc/$pid/cmdline" && return
        sleep 0.1
    done
    fail "the simulator of $prefix (pid ${pid:-unknown}) did not end by its stop message"
}

evaluations() {
    cat "$1"/transfer/requests.log "$1"/transfer/*/requests.log 2>/dev/null | grep -c '^request '
}

# The requests a run sent, without the numbers each instance gave them.
requests_sent() {
    cat "$1"/transfer/requests.log "$1"/transfer/*/requests.log 2>/dev/null |
        sed -n 's/^request [0-9]* //p' | sort
}

test_identity() {
    local serial=$scratch/serial parallel=$scratch/parallel name k
    write_run_files "$serial"
    write_run_files "$parallel"
    (cd "$serial" && timeout 120 "$evolvo" --seed "$seed" >console.txt 2>&1) ||
        fail "serial run: status $?: $(tail -n 5 "$serial/console.txt")"
    # Outside an allocation --exclusive asks for a node of its own for each
    # instance; inside one, each step gets a CPU of the allocation's eight.
    (cd "$parallel" && timeout 180 salloc -N"$nodes" -n"$instances" "$evolvo" \
        --parallel "$instances" --launcher "$launcher" --seed "$seed" >console.txt 2>&1) ||
        fail "parallel run: status $?: $(tail -n 5 "$parallel/console.txt")"
    for name in history.txt result.erg Status.Erg; do
        cmp "$serial/$name" "$parallel/$name" || fail "$name differs between the runs"
    done
    # Each offspring the serial run evaluated, and at the stop at most the
    # rest of the generation still out: 8 of its 9 offspring (12 individuals,
    # 3 parents), since answers are filed in breeding order and the stop test
    # follows each filed one, while the other instances go on with the rest.
    local once more
    once=$(evaluations "$serial") more=$(($(evaluations "$parallel") - $(evaluations "$serial")))
    if [ "$once" -eq 0 ] || [ "$more" -lt 0 ] || [ "$more" -gt 8 ]; then
        fail "evaluations: serial $once, parallel $((once + more))"
    fi
    [ -z "$(comm -23 <(requests_sent "$serial") <(requests_sent "$parallel"))" ] ||
        fail "the parallel run did not send every request the serial run sent"
    check_steps "$(step_records "$parallel")"
    for ((k = 1; k <= instances; k++)); do
        ended_by_stop_message "$parallel/transfer/evolvo.$k/"
    done
    echo "identical files after $once evaluations ($more more in parallel)"
}

case $mode in
launcher) test_launcher ;;
identity) test_identity ;;
*) fail "unknown mode $mode" ;;
esac
