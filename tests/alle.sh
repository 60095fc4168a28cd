#!/usr/bin/env bash
# Builds everything and runs every test. Usage: bash tests/alle.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bau=${1:-build}
cmake -S . -B "$bau" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVOLVO_TESTS=ON
cmake --build "$bau" -j"$(nproc)"
ctest --test-dir "$bau" --output-on-failure -j"$(nproc)"
