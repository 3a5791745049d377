#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints deb-src entries (deb822) for the machine's own Debian suites, from
the `deb` entries of its apt sources: the same mirrors, components and keys.
With suite names as arguments, prints entries for those suites instead, on
the mirror of the machine's main Debian entry. Entries for other archives
(a vendor's repository, say) are left out: they serve no Debian sources."""
import glob
import re
import sys


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def one_line_entries(path):
    """deb [options] URI SUITE COMPONENT... lines of a .list file."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
            if not m:
                continue
            options = dict(o.split("=", 1) for o in (m.group(1) or "").strip(" []\t").split() if "=" in o)
            yield {
                "URIs": m.group(2),
                "Suites": m.group(3),
                "Components": m.group(4),
                "Signed-By": options.get("signed-by", ""),
            }


def deb822_entries(path):
    """The stanzas of a .sources file whose Types include deb."""
    with open(path, encoding="utf-8") as f:
        stanzas = re.split(r"\n\s*\n", f.read())
    for stanza in stanzas:
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0].isspace() and key:
                fields[key] += "\n" + line
                continue
            key, _, value = line.partition(":")
            key = key.strip()
            fields[key] = value.strip()
        if "deb" in fields.get("Types", "").split() and fields.get("Enabled", "yes").lower() != "no":
            yield fields


def main():
    own = codename()
    ours = {own, own + "-updates", own + "-security", own + "/updates"}
    entries = []
    for path in sorted(glob.glob("/etc/apt/sources.list") + glob.glob("/etc/apt/sources.list.d/*.list")):
        entries += one_line_entries(path)
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        entries += deb822_entries(path)
    wanted = sys.argv[1:]
    for e in entries:
        suites = [s for s in e.get("Suites", "").split() if s in ours]
        if not suites:
            continue
        if wanted:
            # The main archive's mirror only: the security archive keeps no other suites.
            if suites != [own] and own not in suites:
                continue
            suites = wanted
        print("Types: deb-src")
        print("URIs: " + e["URIs"])
        print("Suites: " + " ".join(suites))
        print("Components: " + (e.get("Components") or "main"))
        if e.get("Signed-By"):
            print("Signed-By: " + e["Signed-By"])
        print()
        if wanted:
            break


main()
