#!/usr/bin/env python3
"""Only a program's main ends its process.

A part of a program that notices a reason to stop hands it up (a Stopgrund,
a status, evolvo::Laufende) to the program's main.cpp, which alone ends the
process, so that every part can be driven by a unit test and the steps at
the end of a run (the lock file removed, the simulators ended) are taken on
every path. This check fails on a call of exit, _exit, _Exit, std::exit,
quick_exit or abort in any other source file of the programs, their
libraries and the benchmarks; the few that cannot be avoided are listed
below by the function they stand in, each with its reason.

    tools/check_process_exits.py [SOURCE_DIR]

Exit status 0 when there is none, 1 when there is one (each named with its
FILE:LINE), 2 on a usage error.
"""

import os
import re
import sys

# Test programs and fuzz targets are no part of the programs: a fake
# simulator ends with the status a test wants, and a fuzz target crashes on
# purpose, since a crash is how the fuzzer records a finding.
SKIPPED_DIRS = {".git", "tests", "fuzz"}
SKIPPED_PREFIXES = ("build", "scratch")

CALL = re.compile(r"(?<![\w.>:])(?:std::|::)?(exit|_exit|_Exit|quick_exit|abort)\s*\(")

# (file, the function the call stands in, why it cannot go up to main)
ALLOWED = [
    ("base/system.cpp", "notiere_Signal",
     "a second signal ends evolvo at once, from inside the signal handler, "
     "where only _exit is safe and nothing can be handed up"),
    ("base/system.cpp", "werde_Instanz",
     "a simulator's child process before or after a failed exec: it must "
     "not return into a copy of evolvo's run"),
    ("coupling/command.cpp", "exec_shell",
     "the command's child process before or after a failed exec of the "
     "command interpreter"),
    ("coupling/command.cpp", "watch_run",
     "the watcher process between evolvo-sim and the command ends with the "
     "command's status, or the group's when its parent is gone; it has no "
     "main of its own to return to"),
    ("bench/run_benchmark.cpp", "on_interrupt",
     "an interrupted benchmark ends from inside its signal handler"),
    ("bench/run_benchmark.cpp", "start",
     "a measured program's child process before or after a failed exec"),
    ("bench/handover.cpp", "start_simulator",
     "the simulator's child process after a failed exec"),
    ("bench/coupling_benchmark.cpp", "start",
     "a measured program's child process before or after a failed exec"),
    ("bench/coupling_benchmark.cpp", "bare_rate",
     "the command interpreter's child process after a failed exec"),
]

FUNCTION_NAME = re.compile(r"([A-Za-z_]\w*)\s*\(")


def enclosing_function(code, number):
    """The name of the function whose definition holds line number (1-based).

    Definitions start in the first column (clang-format keeps namespaces
    unindented); the nearest such line above the call with a name and an
    opening parenthesis is taken as its head."""
    for line in reversed(code[:number - 1]):
        if not line or line[0] in " \t}#/" or "(" not in line:
            continue
        head = FUNCTION_NAME.search(line)
        if head:
            return head.group(1)
    return ""


def without_comments_and_strings(text):
    """The source with comments and literals blanked, lines kept in place."""
    pattern = re.compile(
        r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def sources(root):
    for directory, subdirs, files in os.walk(root):
        relative = os.path.relpath(directory, root)
        subdirs[:] = sorted(
            d for d in subdirs
            if not (relative == "." and (d in SKIPPED_DIRS or d.startswith(SKIPPED_PREFIXES)))
            and d != ".git")
        for name in sorted(files):
            if name.endswith((".cpp", ".h", ".c", ".cc", ".hpp")):
                yield os.path.normpath(os.path.join(relative, name))


def findings(root):
    allowed = {(f, function) for f, function, _ in ALLOWED}
    for path in sources(root):
        if os.path.basename(path) == "main.cpp":
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            original = f.read()
        lines = original.split("\n")
        code = without_comments_and_strings(original).split("\n")
        for number, line in enumerate(code, start=1):
            for call in CALL.finditer(line):
                written = lines[number - 1].strip()
                if (path, enclosing_function(code, number)) not in allowed:
                    yield f"{path}:{number}: {call.group(1)} called outside main.cpp: {written}"


def main(argv):
    if len(argv) > 2:
        print(f"usage: {argv[0]} [SOURCE_DIR]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    if not os.path.isdir(root):
        print(f"{argv[0]}: {root}: no such directory", file=sys.stderr)
        return 2
    found = list(findings(root))
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print("hand the status up to the program's main instead (or list an unavoidable "
              "exception in tools/check_process_exits.py, with its reason)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
