#!/usr/bin/env bash
# The project's own sources (build and scratch directories left out) checked
# against .clang-format (a dry run: nothing is rewritten) and .clang-tidy,
# with the compile commands of a configured lint build, every shell script
# checked by shellcheck, every manual page read by man with its warnings
# on, the markdown files' links followed, each program's --help held
# against its manual page, and no process ended outside a program's main.
# Any finding of any of them fails the stage; all run, so one run shows
# everything.
#
#   .ci/lint.sh                  build dir build-lint, 2 clang-tidy jobs
#   EVOLVO_LINT_BUILD=dir EVOLVO_LINT_CXX=clang++ EVOLVO_JOBS=4 .ci/lint.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${EVOLVO_LINT_BUILD:-$root/build-lint}
jobs=${EVOLVO_JOBS:-2}

# shellcheck source=common.sh
source "$root/.ci/common.sh"

missing=()
for tool in clang-format clang-tidy clang++ shellcheck man; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "${#missing[@]}" -gt 0 ]; then
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y clang clang-format clang-tidy \
        shellcheck man-db
fi

cd "$root"
# Build and scratch directories and git's own files are no part of the sources.
own_files() {
    find . \( -path './build*' -o -path './scratch*' -o -path './.git' \) -prune \
        -o -type f "$@" -print | sed 's|^\./||' | sort
}
mapfile -t sources < <(own_files \( -name '*.cpp' -o -name '*.h' \))
mapfile -t scripts < <(own_files \( -name '*.sh' -o -path ./.ci/run \))
mapfile -t pages < <(own_files -path './man/*.[1-9]')

status=0
echo "=== clang-format: ${#sources[@]} files"
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    status=1
    echo "clang-format: the files above need formatting" >&2
fi

echo "=== shellcheck: ${#scripts[@]} files"
# Sourced files are followed from the directory of the script that sources them.
if ! shellcheck --external-sources --source-path=SCRIPTDIR "${scripts[@]}"; then
    status=1
    echo "shellcheck: findings above" >&2
fi

# Rendered as man shows them, to nowhere: what counts is any warning of the
# formatter (an unknown macro, a line that cannot be broken, a bad escape).
echo "=== man --warnings: ${#pages[@]} pages"
for page in "${pages[@]}"; do
    if ! warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
        status=1
        echo "man: $page: ${warnings:-man failed}" >&2
    fi
    # An option or a key must read whole, at 80 columns too: no line may end
    # with a hyphen that the formatter put into a word that starts with "-"
    # or holds "_" (\% before the word keeps it whole).
    split=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | awk '
        prev ~ /\xe2\x80\x90$/ {
            n = split(prev, a, " "); word = a[n]; sub(/\xe2\x80\x90$/, "", word)
            split($0, b, " "); word = word b[1]
            if (word ~ /_/ || word ~ /^[^A-Za-z0-9]*-/) print word }
        { prev = $0 }')
    if [ -n "$split" ]; then
        status=1
        echo "man: $page: hyphenated at 80 columns: $split" >&2
    fi
done

# A part hands its reason to stop up; only a program's main ends the process.
echo "=== process exits: only each program's main.cpp"
if ! python3 tools/check_process_exits.py "$root"; then
    status=1
    echo "process exits: calls above end the process outside main.cpp" >&2
fi

# Only configured, for its compile commands, and afresh each time. The test
# suite builds the fuzz targets' sources as replay programs, so they are in
# with no libFuzzer flags in the way.
rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="${EVOLVO_LINT_CXX:-g++}" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DEVOLVO_TESTS=ON -DEVOLVO_BENCH=ON \
    -DEVOLVO_WERROR=ON >/dev/null

# The documents' relative links lead somewhere, and each program's --help and
# the OPTIONS of its manual page name the same long options (the programs are
# built for that, and only they).
echo "=== docs: links, and --help against the manual pages"
if ! python3 tools/check_doc_links.py "$root"; then
    status=1
    echo "docs: broken links above" >&2
fi
if ! cmake --build "$build" -j "$jobs" --target evolvo evolvo-sim evolvo-fit evolvo-plot \
    peakprobe >/dev/null || ! bash tools/check_man_options.sh "$build" "$root"; then
    status=1
    echo "docs: the manual pages and --help differ (above), or the programs did not build" >&2
fi

mapfile -t listed < <(python3 - "$build/compile_commands.json" "$root" <<'PY'
import json, os, sys
root = sys.argv[2]
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"]), root))
PY
)
tidy=()
for file in "${sources[@]}"; do
    [[ $file == *.cpp ]] || continue
    if printf '%s\n' "${listed[@]}" | grep -qxF "$file"; then
        tidy+=("$file")
    else
        echo "clang-tidy: $file belongs to no target, not checked" >&2
    fi
done

echo "=== clang-tidy: ${#tidy[@]} files"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
tidy_status=0
printf '%s\n' "${tidy[@]}" |
    xargs -P "$jobs" -n 2 clang-tidy -p "$build" --quiet >"$report" 2>/dev/null || tidy_status=$?
if [ "$tidy_status" -ne 0 ] || grep -qE '(warning|error):' "$report"; then
    status=1
    # Headers included by several files report the same finding for each.
    grep -E '(warning|error):' "$report" | sed "s|$root/||" | sort -u >&2
    echo "clang-tidy: findings above" >&2
fi

if [ "$status" -ne 0 ]; then
    echo "lint stage FAILED" >&2
    exit 1
fi
echo "lint stage passed"
