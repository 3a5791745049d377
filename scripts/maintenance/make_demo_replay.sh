#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Records the example replay again from its script, on fresh copies of the
# shipped data files, and stores the digest its timedemo prints beside it:
#   scripts/maintenance/make_demo_replay.sh
# Needed after a deliberate change of the game's behaviour, which the old
# replay would (rightly) report as a mismatch.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
"$root/scripts/setup.sh" --game >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$work/"
"$build_dir/puffy_world" --headless --script "$root/replays/whole_game.script" --data-dir "$work" \
    --date 2026-12-21 --record "$root/replays/whole_game.replay"
line="$("$build_dir/puffy_world" --headless --replay "$root/replays/whole_game.replay" --timedemo)"
echo "$line"
echo "${line##* sha256 }" >"$root/replays/whole_game.sha256"
