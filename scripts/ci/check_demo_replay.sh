#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Plays the example replay back with --timedemo (on the Release build that
# scripts/test.sh made) and compares the digest of its end with the one
# stored beside it. A mismatch of the run itself stops the replay (status 1);
# a different digest fails here. Takes well under a second.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
line="$("$build_dir/puffy_world" --headless --replay "$root/replays/whole_game.replay" --timedemo)"
echo "$line"
expected="$(cat "$root/replays/whole_game.sha256")"
if [ "${line##* sha256 }" != "$expected" ]; then
    echo "the example replay ended with digest ${line##* sha256 }, not $expected" >&2
    exit 1
fi
echo "example replay: digest matches"
