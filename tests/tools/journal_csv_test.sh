#!/bin/sh
# evolvo-journal-csv, the copy that cmake --install puts on PATH: a journal
# printed as CSV, the GNU options, and each way it refuses.
#
#   journal_csv_test.sh <evolvo-journal-csv> <version> <tests/tools folder>
set -u

program=$1
version=$2
fixtures=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/journal_csv_test.XXXXXX")
failed=0
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# Runs the program; its status, standard output and standard error.
run() {
    status=0
    "$program" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
}

expect() {
    [ "$status" -eq "$1" ] || fail "$2: status $status, not $1 (stderr: $err)"
}

# The heading and evolvo's first two evaluations of the sphere with --seed 4,
# each line with its checksum.
journal=$fixtures/two_evaluations.journal
csv='generation,kennzahl,mama,papa,alter,x1,x2,x3,x1_step,x2_step,x3_step,value
0,4,0,0,0,2,2,2,0.59999999999999998,0.59999999999999998,0.59999999999999998,12
0,9033,0,0,0,1.94784,2.1398000000000001,2.0249000000000001,0.59999999999999998,0.59999999999999998,0.59999999999999998,12.473000000000001'

run "$journal"
expect 0 "a good journal"
[ "$out" = "$csv" ] || fail "the CSV differs:
$out"
[ -z "$err" ] || fail "a good journal gave a complaint: $err"

# A crash can cut the last line short: dropped with a line, the rest printed.
cp "$journal" "$scratch/cut.journal"
printf 'eval\t1\tIndividuum mit 3' >>"$scratch/cut.journal"
run "$scratch/cut.journal"
expect 0 "a journal whose last line was cut short"
[ "$out" = "$csv" ] || fail "the lines before a cut one were not printed whole"
echo "$err" | grep -q "line 4 is cut short; dropped" || fail "the cut line is not reported: $err"

# One digit of a value changed: its checksum no longer holds.
sed '3s/12\.473000000000001/12.473000000000002/' "$journal" >"$scratch/changed.journal"
run "$scratch/changed.journal"
expect 1 "a changed line"
echo "$err" | grep -q "line 3: its checksum does not hold" || fail "the changed line is not named: $err"

run "$scratch/no such.journal"
expect 1 "a missing journal"
[ "$err" = "evolvo-journal-csv: $scratch/no such.journal: No such file or directory" ] ||
    fail "a missing journal: $err"

run --version
expect 0 "--version"
[ "$out" = "evolvo-journal-csv $version" ] || fail "--version says '$out'"

run --help
expect 0 "--help"
echo "$out" | head -n 1 | grep -q "^usage: evolvo-journal-csv .*JOURNAL" || fail "--help: $out"

for arguments in "" "a b" "--fast $journal"; do
    # shellcheck disable=SC2086 # a word list
    run $arguments
    expect 2 "usage error '$arguments'"
    echo "$err" | grep -q "^usage: evolvo-journal-csv" || fail "usage error '$arguments': $err"
    [ -z "$out" ] || fail "usage error '$arguments' printed: $out"
done

[ "$failed" -eq 0 ] && echo "evolvo-journal-csv: all checks passed"
exit "$failed"
