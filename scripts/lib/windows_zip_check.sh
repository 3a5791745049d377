#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip as a player uses it, under Wine: unzipped, the program seeds
# %APPDATA%\puffy_world from the data files beside it and plays there, leaving
# those beside it as they came; with a portable.txt beside it, it plays on the
# files beside it and makes nothing in %APPDATA%.
#   scripts/lib/windows_zip_check.sh ZIP
# Wine's environment (WINEPREFIX, ...) is the caller's; scripts/windows.sh --test runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
zip="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
folder="$(find "$work" -mindepth 1 -maxdepth 1 -type d)"
appdata="$(winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')")/puffy_world"
rm -rf "$appdata"

# A whole game to its end and a name in the best players' table, which is saved.
play() { (cd "$work" && wine "$folder/puffy_world.exe" --headless --script "$root/docs/screenshots.txt" \
    --date 2026-12-21 >"$work/out" 2>&1) || {
    cat "$work/out" >&2
    echo "windows: the unzipped program failed" >&2
    exit 1
}; }
fail() {
    echo "windows: the unzipped program $1" >&2
    exit 1
}

play
for name in PUFFY_S.DAT PUFFY_W.DAT; do
    cmp -s "$folder/$name" "$root/data/$name" || fail "changed its own $name"
    [ -f "$appdata/$name" ] || fail "did not seed $appdata/$name"
done
cmp -s "$appdata/PUFFY_W.DAT" "$root/data/PUFFY_W.DAT" && fail "did not save the table in $appdata"
# A player's files are never seeded over.
printf 'kept' >"$appdata/PUFFY_S.DAT.mark"
cp "$appdata/PUFFY_W.DAT" "$work/played.dat"
play
[ -f "$appdata/PUFFY_S.DAT.mark" ] || fail "lost a player's file"
cmp -s "$appdata/PUFFY_W.DAT" "$work/played.dat" && fail "played on a fresh table, not the player's"

rm -rf "$appdata"
: >"$folder/portable.txt"
play
[ -e "$appdata" ] && fail "made $appdata though a portable.txt lies beside it"
cmp -s "$folder/PUFFY_W.DAT" "$root/data/PUFFY_W.DAT" && fail "did not save the table beside it when portable"
echo "windows: the unzipped program seeds and plays in %APPDATA%\\puffy_world, or beside itself when portable"
