#!/usr/bin/env python3
"""Prints an evolvo journal (--journal FILE) as CSV, one row per evaluation in
the order the run filed them: generation, Kennzahl, Mama, Papa, Alter, then
every parameter and its step size, then the value.

Installed as evolvo-journal-csv; see evolvo-journal-csv(1).
"""
import argparse
import csv
import os
import sys

# The project's version; the build writes it into the installed copy.
VERSION = "0.1.0"


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            i += 1
            out.append({"n": "\n", "t": "\t", "\\": "\\"}[text[i]])
        else:
            out.append(c)
        i += 1
    return "".join(out)


def fnv1a(text):
    h = 2166136261
    for b in text.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def records(path):
    with open(path, encoding="utf-8", newline="\n") as f:
        for number, line in enumerate(f, 1):
            if not line.endswith("\n"):
                print(f"{path}: line {number} is cut short; dropped", file=sys.stderr)
                return
            body, _, check = line[:-1].rpartition("\t*")
            if check != f"{fnv1a(body):08x}":
                sys.exit(f"{path}: line {number}: its checksum does not hold")
            yield body.split("\t")


def rows(path):
    for fields in records(path):
        if fields[0] != "eval":
            continue
        generation, request, kennzahl, count = fields[1], unescape(fields[2]), fields[3], int(fields[4])
        names = [line.split(" ")[0] for line in request.split("\n")[1 : 1 + count]]
        pairs = fields[5 : 5 + 2 * count]
        mama, papa, alter, wert = fields[5 + 2 * count : 9 + 2 * count]
        yield names, [generation, kennzahl, mama, papa, alter] + pairs[0::2] + pairs[1::2] + [wert]


def main():
    name = os.path.basename(sys.argv[0])
    parser = argparse.ArgumentParser(
        prog=name,
        description="Print an evolvo journal as CSV, one row per evaluation, "
        "in the order the run filed them.",
    )
    parser.add_argument("journal", metavar="JOURNAL", help="a journal written by evolvo --journal")
    parser.add_argument("--version", action="version", version=f"{name} {VERSION}")
    journal = parser.parse_args().journal
    out = csv.writer(sys.stdout, lineterminator="\n")
    heading = None
    try:
        for names, row in rows(journal):
            if heading is None:
                heading = names
                out.writerow(["generation", "kennzahl", "mama", "papa", "alter"] + names
                             + [n + "_step" for n in names] + ["value"])
            out.writerow(row)
    except OSError as error:
        sys.exit(f"{name}: {journal}: {error.strerror}")


if __name__ == "__main__":
    main()
