#!/usr/bin/env bash
# Every long option a program's --help lists has an entry in the OPTIONS
# section of its manual page, and every entry there is an option --help
# lists: the pages are where the options are described, so they may not
# drift from what the programs accept.
#
#   tools/check_man_options.sh BUILD_DIR [SOURCE_DIR]
#
# Exit status 0 when every page agrees, 1 on a mismatch (each one named),
# 2 on a usage error or a program that cannot be run.
set -euo pipefail

if [ "$#" -lt 1 ] || [ "$#" -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SOURCE_DIR]" >&2
    exit 2
fi
build=$1
source_dir=${2:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}

# program, then the built file that runs it
programs=(
    evolvo optimizer/evolvo
    evolvo-sim coupling/evolvo-sim
    evolvo-fit fit/evolvo-fit
    evolvo-plot plot/evolvo-plot
    peakprobe peakprobe/peakprobe
    evolvo-journal-csv tools/evolvo-journal-csv
)

# The long options at the head of --help's option lines ("  -j, --jobs N",
# "      --check"); options named inside a description are no entries.
help_options() {
    sed -nE 's/^ +(-[A-Za-z0-9], *)?(--[a-z][a-z0-9-]*).*/\2/p' | sort -u
}

# The long options in the tags of the OPTIONS section (the line after each
# .TP), with roff's escapes for a hyphen and a word kept whole undone.
page_options() {
    awk '/^\.SH/ { in_options = ($2 == "OPTIONS") }
         in_options && previous == ".TP" { print }
         { previous = $0 }' "$1" |
        sed -e 's/\\%//g' -e 's/\\-/-/g' | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u || true
}

status=0
for ((i = 0; i < ${#programs[@]}; i += 2)); do
    name=${programs[i]}
    program=$build/${programs[i + 1]}
    page=$source_dir/man/$name.1
    if [ ! -x "$program" ]; then
        echo "$0: $program: not built" >&2
        exit 2
    fi
    if ! listed=$("$program" --help | help_options); then
        echo "$0: $name --help failed" >&2
        exit 2
    fi
    described=$(page_options "$page")
    if [ -z "$listed" ]; then
        echo "$0: $name --help lists no long option" >&2
        exit 2
    fi
    missing=$(comm -23 <(echo "$listed") <(echo "$described"))
    extra=$(comm -13 <(echo "$listed") <(echo "$described"))
    for option in $missing; do
        echo "man/$name.1: $option is in $name --help but not under OPTIONS" >&2
        status=1
    done
    for option in $extra; do
        echo "man/$name.1: $option is under OPTIONS but not in $name --help" >&2
        status=1
    done
    if [ -z "$missing$extra" ]; then
        echo "$name: $(echo "$listed" | wc -l) long options, --help and man/$name.1 agree"
    fi
done
exit "$status"
