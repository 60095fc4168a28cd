#!/bin/sh
# Builds evolvo and the benchmark in build-bench beside this folder and runs
# it; arguments go to run_benchmark. Set EVOLVO_BENCH_BUILD for another build
# folder. Takes about a minute.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${EVOLVO_BENCH_BUILD:-$here/../build-bench}
cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j 2 >/dev/null
exec "$build/run_benchmark" "$@"
