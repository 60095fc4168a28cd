#!/bin/sh
# tools/check_process_exits.py on small source trees: a call that ends the
# process outside main.cpp is named with its FILE:LINE, a main.cpp, a listed
# exception, a comment, a string and a look-alike name pass, and the
# project's own tree passes.
#
#   check_process_exits_test.sh <tools/check_process_exits.py> <source dir>
set -u

check=$1
source_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check_process_exits_test.XXXXXX")
failed=0
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAILED: $*" >&2
    failed=1
}

# A fresh tree under $scratch/tree with the files given as NAME TEXT pairs.
tree() {
    rm -rf "$scratch/tree"
    while [ "$#" -ge 2 ]; do
        mkdir -p "$(dirname "$scratch/tree/$1")"
        printf '%s\n' "$2" >"$scratch/tree/$1"
        shift 2
    done
}

run() {
    status=0
    python3 "$check" "$scratch/tree" >"$scratch/out" 2>"$scratch/err" || status=$?
    err=$(cat "$scratch/err")
}

expect_clean() {
    run
    [ "$status" -eq 0 ] || fail "$1: status $status, not 0 (stderr: $err)"
}

# Status 1 and the finding's FILE:LINE on standard error.
expect_finding() {
    run
    [ "$status" -eq 1 ] || fail "$1: status $status, not 1 (stderr: $err)"
    case $err in
        *"$2"*) ;;
        *) fail "$1: \"$2\" not named (stderr: $err)" ;;
    esac
}

# Each way of ending the process, in a library's file.
for call in 'exit(1);' 'std::exit(1);' '::exit(1);' '_exit(3);' '_Exit(3);' \
    'std::quick_exit(0);' 'abort();' 'std::abort ();'; do
    tree optimizer/teil.cpp "void f() {
    int x = 0;
    if (x) $call
}"
    expect_finding "$call in optimizer/" "optimizer/teil.cpp:3:"
done

# A header counts too, and every finding is named, not only the first.
tree base/a.h 'inline void a() { abort(); }' exchange/b.cpp 'void b() {
    exit(2);
}'
expect_finding "a header" "base/a.h:1:"
expect_finding "a second file" "exchange/b.cpp:2:"

tree optimizer/main.cpp 'int main() { std::exit(lauf()); }'
expect_clean "a program's main.cpp"

tree optimizer/teil.cpp '// beende() used to call std::exit(status) here
/* and abort() after it */
const char* text = "exit(1) is not called";
void f() { std::atexit(g); on_exit(h); quick_exit_count(); leave.exit(); p->abort(); }'
expect_clean "comments, strings and other names"

# A listed exception holds for its own function, in its own file, only.
tree base/system.cpp 'void notiere_Signal(int nummer) {
    if (Signal != 0) {
        _exit(128 + nummer);
    }
}
[[noreturn]] void werde_Instanz(char* const* argv,
                                int meldung) {
    execve(argv[0], argv, nullptr);
    _exit(127);
}'
expect_clean "listed exceptions"
tree base/system.cpp 'void notiere_Signal(int nummer) {
    Signal = nummer;
}
void beende(int status) {
    std::exit(status);
}'
expect_finding "a call beside a listed exception" "base/system.cpp:5:"
tree optimizer/system.cpp 'void notiere_Signal(int nummer) { _exit(128 + nummer); }'
expect_finding "a listed function in another file" "optimizer/system.cpp:1:"

# Test programs and fuzz targets end as they need to.
tree tests/simulator/fake.cpp 'void f() { exit(4); }' fuzz/common.cpp 'void f() { abort(); }'
expect_clean "tests and fuzz targets"

status=0
python3 "$check" "$source_dir" >"$scratch/out" 2>"$scratch/err" || status=$?
[ "$status" -eq 0 ] || fail "the project's own sources: $(cat "$scratch/err")"

status=0
python3 "$check" "$scratch/none" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a directory that is not there: status $status, not 2"

exit "$failed"
