#!/usr/bin/env bash
# Builds everything and runs every test. Usage: bash tests/run_all.sh [build-dir]
# EVOLVO_WERROR=ON turns compiler warnings into errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# What a fresh machine lacks is installed first (apt-get, as root or with sudo).
bash tools/install_missing.sh test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVOLVO_TESTS=ON \
    -DEVOLVO_WERROR="${EVOLVO_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
