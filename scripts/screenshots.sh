#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's screenshots (docs/title.png, docs/play.png,
# docs/best_players.png) with the program itself: docs/screenshots.txt run
# headless on fresh copies of the shipped data files. Builds the game first
# when needed. Environment: PUFFY_BUILD_DIR (default build-release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"

"$root/scripts/setup.sh" --game
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$data/"
# The script's pictures are written to the folder the program starts in.
cd "$root/docs"
"$build_dir/puffy_world" --headless --script screenshots.txt --data-dir "$data" --date 2026-12-21
ls -l "$root/docs/title.png" "$root/docs/play.png" "$root/docs/best_players.png"
