#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the whole test suite, the replay of the fuzzers' seeds and crash
# findings included. Any sanitizer report fails the stage, also one from a
# program that a test runs as a child process and whose exit status that test
# does not look at: every report is also written to a log directory, and a
# log file there fails the stage.
#
#   .ci/sanitizer.sh            build dir build-asan, 2 build jobs
#   EVOLVO_ASAN_BUILD=dir EVOLVO_JOBS=4 CXX=g++ .ci/sanitizer.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${EVOLVO_ASAN_BUILD:-$root/build-asan}
jobs=${EVOLVO_JOBS:-2}
# clang by preference: gcc's runtime writes the reports of the undefined-
# behaviour checks only to standard error, never to the log directory.
if [ -n "${CXX:-}" ]; then
    cxx=$CXX
elif command -v clang++ >/dev/null; then
    cxx=clang++
else
    cxx=g++
    echo "sanitizer: no clang++; with g++ an undefined-behaviour report of a child process" \
        "shows only through the exit status its test sees" >&2
fi

# A build dir made with another compiler starts afresh; cmake would not switch.
if [ "$(cat "$build/.compiler" 2>/dev/null)" != "$cxx" ]; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
mkdir -p "$build"
echo "$cxx" >"$build/.compiler"
# The language level for every target, also one that does not ask for it:
# clang's own default is older.
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_STANDARD=17 -DEVOLVO_SANITIZE=ON -DEVOLVO_TESTS=ON -DEVOLVO_WERROR=ON \
    >/dev/null
cmake --build "$build" --parallel "$jobs"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# Inherited by every child process the tests start, simulators included.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="log_path=$reports/lsan"

status=0
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300 || status=$?

# A process killed while its leak check stops its threads (the tests kill
# evolvo at random moments, its exit among them) leaves a report of nothing
# but the checker's "Unable to get registers" line: no finding, so not kept.
for report in "$reports"/*; do
    [ -e "$report" ] || continue
    if ! grep -qvE '^(==[0-9]+==Unable to get registers from thread [0-9]+\.)?$' "$report"; then
        echo "sanitizer: $(basename "$report"): a process killed during its leak check, no finding" >&2
        rm -f "$report"
    fi
done

if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "=== $report" >&2
        cat "$report" >&2
    done
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "sanitizer stage FAILED" >&2
    exit 1
fi
echo "sanitizer stage passed"
