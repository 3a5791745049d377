#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser's figures (docs/browser.md): builds the page (scripts/web.sh),
# the trivial reference page of the same build flags (bench/web_reference/)
# and the npm tools (web/tests), then runs web/tests/bench.js in headless
# chromium: file sizes, time to the first picture, the share of a core of the
# reference page and of each phase of the game in the same run, frame pacing
# over a minute of play, and the 380-tone siren. About four minutes.
# Environment: PUFFY_WEB_BUILD_DIR (default build-web), PUFFY_BENCH_PLAY_MS
# (the minute of play, in ms), PUFFY_BENCH_PHASE_S (seconds a phase is measured, default 10).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web_build_dir="${PUFFY_WEB_BUILD_DIR:-$root/build-web}"
PUFFY_WEB_BUILD_DIR="$web_build_dir" "$root/scripts/web.sh" --build "$web_build_dir/page" >/dev/null
# The reference, built with the flags the game's module links with (web/CMakeLists.txt).
reference_dir="$web_build_dir/reference"
mkdir -p "$reference_dir"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
em++ -O3 -fexceptions -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=131072 -sMODULARIZE=1 -sEXPORT_NAME=createReference \
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 "$root/bench/web_reference/reference.cpp" -o "$reference_dir/reference.js"
cp "$root/bench/web_reference/reference.html" "$reference_dir/"
cd "$root/web/tests"
npm ci --no-audit --no-fund --loglevel=error
exec node bench.js "$web_build_dir/page" "$reference_dir"
