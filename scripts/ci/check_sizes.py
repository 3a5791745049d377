#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a source file under src/ is longer than 600 lines or a function
in it longer than 80 (from the line of its opening brace to its closing one).

Usage: check_sizes.py [SRC_DIR]   (default: src/ of this checkout)

A function is found as the formatter lays one out: a line that opens a brace
after a closing parenthesis, closed by the first later line holding only a
closing brace at the same indentation. Lambdas and local classes count inside
the function that holds them.
"""
import os
import re
import sys

MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 80
OPENING = re.compile(r"^(\s*)(?!(?:if|for|while|switch|catch|do|else)\b)[^\s#/].*\)\s*"
                     r"(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->\s*[\w:<>&*\s]+)?\{\s*(?://.*)?$")


def functions(lines):
    """(first line number, length) of every function body in `lines`."""
    found = []
    open_at = None
    indent = ""
    for number, line in enumerate(lines, 1):
        if open_at is None:
            match = OPENING.match(line)
            if match and not line.rstrip().endswith("{}"):
                open_at, indent = number, match.group(1)
        elif line.rstrip() == indent + "}" or line.rstrip() == indent + "};":
            found.append((open_at, number - open_at + 1))
            open_at = None
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    problems = []
    for parent, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(parent, name)
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
            shown = os.path.relpath(path, os.path.join(root, ".."))
            if len(lines) - 1 > MAX_FILE_LINES:
                problems.append("%s: %d lines (at most %d)" % (shown, len(lines) - 1, MAX_FILE_LINES))
            for first, length in functions(lines):
                if length > MAX_FUNCTION_LINES:
                    problems.append("%s:%d: a function of %d lines (at most %d)" %
                                    (shown, first, length, MAX_FUNCTION_LINES))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
