#!/usr/bin/env bash
# The Slurm tests in a cluster of four nodes on this one machine: installs
# slurm-wlm and munge when they are missing, then runs the tests labelled
# "slurm" of the given build (default build) inside
# tests/slurm/one_host_cluster.sh, which starts the daemons and stops them
# again. Where that cannot be (no root, no
# packages) it says why, and the tests still run and report themselves
# skipped, so that nothing passes unseen.
#
#   bash .ci/slurm.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
build=${1:-build}

# shellcheck source=common.sh
source .ci/common.sh

tests=(ctest --test-dir "$build" -L slurm --output-on-failure)

if ! command -v slurmctld >/dev/null || ! command -v munged >/dev/null; then
    as_root apt-get update -qq &&
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq slurm-wlm munge
fi
bash tests/slurm/one_host_cluster.sh "${tests[@]}"
status=$?
if [ "$status" -eq 77 ]; then
    "${tests[@]}"
    status=$?
fi
exit "$status"
