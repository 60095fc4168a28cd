#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (installed when missing), replays
# the seed corpora and the crash findings, then fuzzes each target for a
# bounded time from a copy of its corpus, so the committed corpus stays as it
# is. Any crash, sanitizer report, leak or timeout fails the stage; the
# crashing inputs are kept under <build dir>/findings/<target>/.
#
#   .ci/fuzz.sh                                  60 s per target
#   EVOLVO_FUZZ_SECONDS=300 .ci/fuzz.sh          longer
#   EVOLVO_FUZZ_TARGETS="answer measured_data" .ci/fuzz.sh
#   EVOLVO_FUZZ_BUILD=dir EVOLVO_FUZZ_CXX=clang++-16 EVOLVO_JOBS=4 .ci/fuzz.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${EVOLVO_FUZZ_BUILD:-$root/build-fuzz}
seconds=${EVOLVO_FUZZ_SECONDS:-60}
jobs=${EVOLVO_JOBS:-2}
targets=${EVOLVO_FUZZ_TARGETS:-problem_file strategy_file journal answer measured_data peakprobe_arguments sim_config request series_table run_files multistart_file}
cxx=${EVOLVO_FUZZ_CXX:-clang++}

# shellcheck source=common.sh
source "$root/.ci/common.sh"

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

has_libfuzzer() {
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$probe/probe.cpp"
    "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null
}

if ! command -v "$cxx" >/dev/null; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y clang
fi
if ! has_libfuzzer; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y libclang-rt-dev llvm ||
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y libclang-rt-14-dev llvm
    has_libfuzzer || { echo "fuzz: $cxx cannot link a libFuzzer program" >&2; exit 1; }
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEVOLVO_FUZZ=ON -DEVOLVO_TESTS=OFF -DEVOLVO_BENCH=OFF -DEVOLVO_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$jobs"

# The targets write their files in a scratch directory; in memory that is
# several times faster than on disk. A target that crashes leaves its own
# behind, so they all go into one that this script removes.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/evolvo-fuzz.XXXXXX)
else
    scratch=$(mktemp -d)
fi
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
ctest --test-dir "$build/fuzz" --output-on-failure --timeout 120 || status=1

work=$(mktemp -d "$scratch/corpus.XXXXXX")
trap 'rm -rf "$probe" "$work" "$scratch"' EXIT
for target in $targets; do
    program="$build/fuzz/fuzz_$target"
    corpus="$work/$target"
    findings="$build/findings/$target"
    rm -rf "$findings"
    mkdir -p "$corpus" "$findings"
    # The findings replay above; one that still crashes would end the run at
    # once and hide whatever else there is to find.
    cp "$root/tests/corpus/$target"/* "$corpus"/
    dictionary=()
    [ -f "$root/fuzz/$target.dict" ] && dictionary=(-dict="$root/fuzz/$target.dict")
    echo "=== fuzz_$target: $seconds s"
    # Value profiles lead the search to the edges of the numbers compared.
    if "$program" "$corpus" "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=16384 -use_value_profile=1 -print_final_stats=1 \
        -artifact_prefix="$findings/" \
        >"$work/$target.log" 2>&1; then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
            "$work/$target.log" || true
    else
        status=1
        echo "fuzz_$target FAILED; the input is under $findings/:" >&2
        ls -l "$findings" >&2
        grep -E -A40 'ERROR:|runtime error|invariant broken|==ERROR|Deadly' "$work/$target.log" |
            head -60 >&2
    fi
done

if [ "$status" -ne 0 ]; then
    echo "fuzz stage FAILED" >&2
    exit 1
fi
echo "fuzz stage passed"
