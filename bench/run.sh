#!/bin/sh
# Builds evolvo and the benchmark in build-bench beside this folder and runs
# it; arguments go to laufe_benchmark. Set EVOLVO_BENCH_BAU for another build
# folder. Takes about a minute.
set -e
hier=$(cd "$(dirname "$0")" && pwd)
bau=${EVOLVO_BENCH_BAU:-$hier/../build-bench}
cmake -S "$hier" -B "$bau" >/dev/null
cmake --build "$bau" -j 2 >/dev/null
exec "$bau/laufe_benchmark" "$@"
