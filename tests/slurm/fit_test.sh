#!/usr/bin/env bash
# evolvo-fit's model runs as job steps of a Slurm cluster: the Gaussian fit
# with -j 3 and --launcher 'srun -N1 -n1 --exclusive' in an allocation of
# three tasks leaves the result file and the evaluation log of a plain -j 1
# run (apart from the times), and every model run was a job step of its own.
# Needs a running cluster that SLURM_CONF names and reports skipped (77)
# without one, as slurm_test.sh does.
#
#   fit_test.sh EVOLVO_FIT SOURCE_DIR
#
# EVOLVO_TEST_KEEP=1 keeps the run's directory (/tmp/evolvo-slurm-fit.*).
set -uo pipefail

fit=${1:?evolvo-fit program}
source_dir=${2:?source directory}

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

scratch=$(mktemp -d /tmp/evolvo-slurm-fit.XXXXXX)
trap '[ -n "${EVOLVO_TEST_KEEP:-}" ] || rm -rf "$scratch"' EXIT
cp "$source_dir"/examples/gaussfit/* "$scratch/"
cd "$scratch" || fail "no $scratch"
mkdir steps
# Each run records the job step it ran as, by its number; the expansions are
# the model's shell's.
# shellcheck disable=SC2016
sed 's|^command |command echo "${SLURM_JOB_ID:-none} ${SLURM_STEP_ID:-none}" >"$EVOLVO_SIM_HOME/steps/$EVOLVO_SIM_KENNZAHL" \&\& |' \
    evolvo-fit.cfg >fit.cfg

"$fit" -o plain.erg fit.cfg >plain.out 2>plain.err || fail "the plain run failed: $(cat plain.err)"
mv evolvo-fit.csv plain.csv
rm -f steps/*

# Two CPUs a node in the test cluster: three tasks take two nodes.
timeout 120 salloc -N2 -n3 "$fit" -j 3 --launcher 'srun -N1 -n1 --exclusive' -o slurm.erg fit.cfg \
    >slurm.out 2>slurm.err || fail "the run through srun failed: $(cat slurm.err)"

diff <(grep -v '^Wall time:' plain.erg) <(grep -v '^Wall time:' slurm.erg) ||
    fail "the result files differ"
diff <(sed -E 's/,[0-9]+\.[0-9]{6},/,/' plain.csv) <(sed -E 's/,[0-9]+\.[0-9]{6},/,/' evolvo-fit.csv) ||
    fail "the evaluation logs differ"
calls=$(awk '/^Model calls:/ { print $3 }' slurm.erg)
records=$(cat steps/*)
[ "$(echo "$records" | grep -c '^[0-9][0-9]* [0-9][0-9]*$')" -eq "$calls" ] ||
    fail "expected $calls runs as job steps: $records"
[ "$(echo "$records" | sort -u | wc -l)" -eq "$calls" ] || fail "two runs were the same job step"
echo "$calls model runs, each a job step; the same fit as without Slurm"
grep -E '^ +(Amplitude|Mitte|Breite):' slurm.erg
echo "passed"
