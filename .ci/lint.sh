#!/usr/bin/env bash
# The project's own sources (build and scratch directories left out) checked
# against .clang-format (a dry run: nothing is rewritten) and .clang-tidy,
# with the compile commands of a configured lint build. Any finding of either
# fails the stage; both run, so one run shows everything.
#
#   .ci/lint.sh                  build dir build-lint, 2 clang-tidy jobs
#   EVOLVO_JOBS=4 .ci/lint.sh
set -euo pipefail

wurzel=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bau=${EVOLVO_LINT_BAU:-$wurzel/build-lint}
jobs=${EVOLVO_JOBS:-2}

# shellcheck source=gemeinsam.sh
source "$wurzel/.ci/gemeinsam.sh"

fehlend=()
for werkzeug in clang-format clang-tidy clang++; do
    command -v "$werkzeug" >/dev/null || fehlend+=("$werkzeug")
done
if [ "${#fehlend[@]}" -gt 0 ]; then
    als_root apt-get update
    als_root env DEBIAN_FRONTEND=noninteractive apt-get install -y clang clang-format clang-tidy
fi

cd "$wurzel"
mapfile -t quellen < <(find . \( -path './build*' -o -path './scratch*' -o -path './.git' \) -prune \
    -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)

status=0
echo "=== clang-format: ${#quellen[@]} files"
if ! clang-format --dry-run --Werror "${quellen[@]}"; then
    status=1
    echo "clang-format: the files above need formatting" >&2
fi

# Only configured, for its compile commands, and afresh each time. With the
# fuzz folder built by gcc its sources are all in, the replay driver too, and
# no libFuzzer flags are in the way.
rm -rf "$bau/CMakeCache.txt" "$bau/CMakeFiles"
cmake -S "$wurzel" -B "$bau" -DCMAKE_CXX_COMPILER="${LINT_CXX:-g++}" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DEVOLVO_TESTS=ON -DEVOLVO_FUZZ=ON >/dev/null

mapfile -t eingetragen < <(python3 - "$bau/compile_commands.json" "$wurzel" <<'PY'
import json, os, sys
wurzel = sys.argv[2]
for eintrag in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(eintrag["directory"], eintrag["file"]), wurzel))
PY
)
tidy=()
for datei in "${quellen[@]}"; do
    [[ $datei == *.cpp ]] || continue
    if printf '%s\n' "${eingetragen[@]}" | grep -qxF "$datei"; then
        tidy+=("$datei")
    else
        echo "clang-tidy: $datei belongs to no target, not checked" >&2
    fi
done

echo "=== clang-tidy: ${#tidy[@]} files"
bericht=$(mktemp)
trap 'rm -f "$bericht"' EXIT
tidy_status=0
printf '%s\n' "${tidy[@]}" |
    xargs -P "$jobs" -n 2 clang-tidy -p "$bau" --quiet >"$bericht" 2>/dev/null || tidy_status=$?
if [ "$tidy_status" -ne 0 ] || grep -qE '(warning|error):' "$bericht"; then
    status=1
    # Headers included by several files report the same finding for each.
    grep -E '(warning|error):' "$bericht" | sed "s|$wurzel/||" | sort -u >&2
    echo "clang-tidy: findings above" >&2
fi

if [ "$status" -ne 0 ]; then
    echo "lint stage FAILED" >&2
    exit 1
fi
echo "lint stage passed"
