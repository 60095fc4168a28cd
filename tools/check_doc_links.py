#!/usr/bin/env python3
"""Every relative link of the project's markdown files leads somewhere.

    tools/check_doc_links.py [SOURCE_DIR]

A link to a file needs the file; a link with #anchor into a markdown file
needs a heading of that name there (as the web view names headings). Links
to web addresses are not followed. Exit status 0 when every link holds,
1 when one does not (each named as FILE:LINE), 2 on a usage error.
"""

import os
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            d for d in subfolders
            if not d.startswith(("build", "scratch", ".git")))
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def prose_lines(path):
    """The lines outside code fences, with their numbers."""
    fenced = False
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if FENCE.match(line):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def slug(heading):
    heading = re.sub(r"`|\*\*|\[|\]\([^)]*\)", "", heading).strip().lower()
    heading = re.sub(r"[^\w\- ]", "", heading)
    return heading.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        names = set()
        for _, line in prose_lines(path):
            match = HEADING.match(line)
            if not match:
                continue
            name = slug(match.group(1))
            count = seen.get(name, 0)
            seen[name] = count + 1
            names.add(name if count == 0 else f"{name}-{count}")
        cache[path] = names
    return cache[path]


def broken_links(path, root):
    for number, line in prose_lines(path):
        line = re.sub(r"`[^`]*`", "", line)
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            linked = (os.path.normpath(os.path.join(os.path.dirname(path), file_part))
                      if file_part else path)
            where = f"{os.path.relpath(path, root)}:{number}"
            if not os.path.exists(linked):
                yield f"{where}: {target}: no such file"
            elif anchor and linked.endswith(".md") and anchor not in anchors(linked):
                yield f"{where}: {target}: no heading #{anchor}"


def main(argv):
    if len(argv) > 2:
        print(f"usage: {argv[0]} [SOURCE_DIR]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    files = list(markdown_files(root))
    problems = [p for path in files for p in broken_links(path, root)]
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"{len(files)} markdown files, every relative link holds")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
