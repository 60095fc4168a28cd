#!/usr/bin/env bash
# A Slurm cluster of four nodes on this one host, for as long as one command
# runs: writes a slurm.conf in a scratch directory with the nodes n1 to n4,
# each a slurmd of its own on port 17001 to 17004 of 127.0.0.1, starts munged
# (when it is not running yet), slurmctld and the four slurmd (slurmd -N nK),
# waits until all four nodes are idle, runs the command with SLURM_CONF
# pointing at that file, and stops every daemon it started by its process id,
# however the command ends.
#
#   bash tests/slurm/one_host_cluster.sh COMMAND [ARGUMENT...]
#
# The command also finds EVOLVO_SLURM_LOG_DIR, the directory that holds each
# node's log as slurmd.<node>.log, so that it can see where job steps ran.
# Needs root and the Debian packages slurm-wlm and munge. Exits with the
# command's status; 77 with a line "skipped: <reason>" when it cannot run
# here, and 1 when the cluster does not come up.
set -uo pipefail

skip() {
    echo "skipped: $*"
    exit 77
}

[ $# -gt 0 ] || {
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
}
[ "$(id -u)" -eq 0 ] || skip "the Slurm daemons need root"
for program in munged munge unmunge slurmctld slurmd sinfo srun; do
    command -v "$program" >/dev/null || skip "$program not installed (packages slurm-wlm, munge)"
done
[ -r /etc/munge/munge.key ] || skip "no /etc/munge/munge.key"

host=$(hostname -s)
scratch=$(mktemp -d /tmp/evolvo-slurm.XXXXXX)
conf=$scratch/slurm.conf
started_pids=()
command_pid=

# Every daemon this script started, by the pid it wrote; each gets a few
# seconds after SIGTERM before SIGKILL.
stop_daemons() {
    local pid tries
    [ -n "$command_pid" ] && kill -TERM "$command_pid" 2>/dev/null
    for job in $(squeue -h -o %i 2>/dev/null); do scancel "$job" 2>/dev/null; done
    for pid in "${started_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || continue
        for ((tries = 0; tries < 50; tries++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap stop_daemons EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

show_logs() {
    for log in "$scratch"/*.log; do
        [ -e "$log" ] || continue
        echo "--- $log"
        tail -n 20 "$log"
    done
}

pid_from() {
    local file=$1 tries
    for ((tries = 0; tries < 100; tries++)); do
        if [ -s "$file" ]; then
            cat "$file"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Two CPUs a node, eight in all, whatever the machine has: the nodes share
# its processors, and config_overrides lets a node claim more than its share.
write_conf() {
    local k
    for k in 1 2 3 4; do mkdir -p "$scratch/spooln$k"; done
    mkdir -p "$scratch/state"
    cat >"$conf" <<EOF
ClusterName=evolvo
SlurmctldHost=$host
SlurmUser=root
AuthType=auth/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.%n.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.%n.log
SlurmdSpoolDir=$scratch/spool%n
StateSaveLocation=$scratch/state
NodeName=n[1-4] NodeHostname=$host NodeAddr=127.0.0.1 Port=17001-17004 CPUs=2 State=UNKNOWN
PartitionName=evolvo Nodes=n[1-4] Default=YES MaxTime=INFINITE State=UP
EOF
}

start_munge() {
    if munge -n 2>/dev/null | unmunge >/dev/null 2>&1; then return 0; fi
    mkdir -p /run/munge && chown munge:munge /run/munge
    rm -f /run/munge/munged.pid
    su -s /bin/sh munge -c /usr/sbin/munged || return 1
    started_pids+=("$(pid_from /run/munge/munged.pid)") || return 1
    munge -n | unmunge >/dev/null
}

start_slurm() {
    slurmctld -f "$conf" || return 1
    started_pids+=("$(pid_from "$scratch/slurmctld.pid")") || return 1
    local k
    for k in 1 2 3 4; do
        slurmd -f "$conf" -N "n$k" || return 1
        started_pids+=("$(pid_from "$scratch/slurmd.n$k.pid")") || return 1
    done
}

nodes_idle_within() {
    local seconds=$1 tries
    for ((tries = 0; tries < seconds * 2; tries++)); do
        [ "$(sinfo -h -N -o %t 2>/dev/null | grep -cx idle)" -eq 4 ] && return 0
        sleep 0.5
    done
    return 1
}

export SLURM_CONF=$conf
export EVOLVO_SLURM_LOG_DIR=$scratch
write_conf
if ! start_munge; then
    echo "one_host_cluster: munged does not start" >&2
    exit 1
fi
if ! start_slurm || ! nodes_idle_within 60; then
    echo "one_host_cluster: nodes n1 to n4 of $host not idle within 60 s" >&2
    sinfo -N >&2
    show_logs >&2
    exit 1
fi
# In the background, so that a signal to this script is acted on at once
# rather than when the command has ended.
"$@" &
command_pid=$!
wait "$command_pid"
