#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a source file of this checkout does not say its licence in an
SPDX line at its top (the first line, or the second after a #! line).

Usage: check_spdx.py [--fix]   --fix writes the line into every file that lacks it

Source files are the git-tracked C, C++, JavaScript, shell, Python and CMake
files, the CI script and the web pages; data files, documents and test
fixtures are not source and carry no such line.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LICENCE = "GPL-3.0-or-later"
TAG = "SPDX-License-Identifier: " + LICENCE

# The comment each kind of file writes the line in, by ending or by name.
SLASHES = (".cpp", ".h", ".c", ".js")
HASHES = (".sh", ".py", ".cmake", ".supp")
NAMED_HASHES = ("CMakeLists.txt", "run")
PAGES = (".html",)


def line_for(path):
    """The SPDX line as `path` writes a comment, or None for a file that is not source."""
    name = os.path.basename(path)
    if name.endswith(SLASHES):
        return "// " + TAG
    if name.endswith(HASHES) or name in NAMED_HASHES:
        return "# " + TAG
    if name.endswith(PAGES):
        return "<!-- " + TAG + " -->"
    return None


def tracked():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], check=True, capture_output=True).stdout
    return [p for p in out.decode().split("\0") if p and "/node_modules/" not in p and not p.startswith("fuzz/corpus/")]


def place(lines):
    """Where the SPDX line goes: after a #! line, or a page's doctype."""
    if lines and (lines[0].startswith("#!") or lines[0].lower().startswith("<!doctype")):
        return 1
    return 0


def main():
    fix = "--fix" in sys.argv[1:]
    missing = []
    for path in tracked():
        wanted = line_for(path)
        full = os.path.join(ROOT, path)
        if wanted is None or not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8") as f:
            text = f.read()
        lines = text.split("\n")
        at = place(lines)
        if len(lines) > at and lines[at] == wanted:
            continue
        if any(TAG in line for line in lines[:at + 2]):
            missing.append(path + ": its SPDX line is not the expected " + repr(wanted))
            continue
        if fix:
            lines.insert(at, wanted)
            with open(full, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
        else:
            missing.append(path)
    if missing:
        print("No SPDX line (%s) at the top of:" % LICENCE)
        for path in missing:
            print("  " + path)
        print("scripts/ci/check_spdx.py --fix writes it.")
        return 1
    if not fix:
        print("SPDX: every source file says %s" % LICENCE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
