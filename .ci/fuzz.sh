#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (installed when missing), replays
# the seed corpora and the crash findings, then fuzzes each target for a
# bounded time from a copy of its corpus, so the committed corpus stays as it
# is. Any crash, sanitizer report, leak or timeout fails the stage; the
# crashing inputs are kept under <build dir>/funde/<target>/.
#
#   .ci/fuzz.sh                              60 s per target
#   FUZZ_SEKUNDEN=300 .ci/fuzz.sh            longer
#   FUZZ_ZIELE="antwort messdaten" .ci/fuzz.sh
set -euo pipefail

wurzel=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bau=${EVOLVO_FUZZ_BAU:-$wurzel/build-fuzz}
sekunden=${FUZZ_SEKUNDEN:-60}
jobs=${EVOLVO_JOBS:-2}
ziele=${FUZZ_ZIELE:-problemdatei strategiedatei antwort messdaten peakprobe_argumente}
cxx=${FUZZ_CXX:-clang++}

# shellcheck source=gemeinsam.sh
source "$wurzel/.ci/gemeinsam.sh"

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

hat_libfuzzer() {
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$probe/probe.cpp"
    "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null
}

if ! command -v "$cxx" >/dev/null; then
    als_root apt-get update
    als_root env DEBIAN_FRONTEND=noninteractive apt-get install -y clang
fi
if ! hat_libfuzzer; then
    als_root env DEBIAN_FRONTEND=noninteractive apt-get install -y libclang-rt-dev llvm ||
        als_root env DEBIAN_FRONTEND=noninteractive apt-get install -y libclang-rt-14-dev llvm
    hat_libfuzzer || { echo "fuzz: $cxx cannot link a libFuzzer program" >&2; exit 1; }
fi

cmake -S "$wurzel" -B "$bau" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DEVOLVO_FUZZ=ON -DEVOLVO_TESTS=OFF -DEVOLVO_BENCH=OFF >/dev/null
cmake --build "$bau" --parallel "$jobs"

# The targets write their files in a scratch directory; in memory that is
# several times faster than on disk. A target that crashes leaves its own
# behind, so they all go into one that this script removes.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
    kratz=$(mktemp -d /dev/shm/evolvo-fuzz.XXXXXX)
else
    kratz=$(mktemp -d)
fi
export TMPDIR=$kratz
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

status=0
ctest --test-dir "$bau/fuzz" --output-on-failure --timeout 120 || status=1

arbeit=$(mktemp -d "$kratz/korpus.XXXXXX")
trap 'rm -rf "$probe" "$arbeit" "$kratz"' EXIT
for ziel in $ziele; do
    programm="$bau/fuzz/fuzz_$ziel"
    korpus="$arbeit/$ziel"
    funde="$bau/funde/$ziel"
    rm -rf "$funde"
    mkdir -p "$korpus" "$funde"
    # The findings replay above; one that still crashes would end the run at
    # once and hide whatever else there is to find.
    cp "$wurzel/tests/corpus/$ziel"/* "$korpus"/
    woerter=()
    [ -f "$wurzel/fuzz/$ziel.dict" ] && woerter=(-dict="$wurzel/fuzz/$ziel.dict")
    echo "=== fuzz_$ziel: $sekunden s"
    # Value profiles lead the search to the edges of the numbers compared.
    if "$programm" "$korpus" "${woerter[@]}" -max_total_time="$sekunden" -timeout=10 \
        -rss_limit_mb=2048 -max_len=16384 -use_value_profile=1 -print_final_stats=1 \
        -artifact_prefix="$funde/" \
        >"$arbeit/$ziel.log" 2>&1; then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
            "$arbeit/$ziel.log" || true
    else
        status=1
        echo "fuzz_$ziel FAILED; the input is under $funde/:" >&2
        ls -l "$funde" >&2
        grep -E -A40 'ERROR:|runtime error|invariant broken|==ERROR|Deadly' "$arbeit/$ziel.log" |
            head -60 >&2
    fi
done

if [ "$status" -ne 0 ]; then
    echo "fuzz stage FAILED" >&2
    exit 1
fi
echo "fuzz stage passed"
