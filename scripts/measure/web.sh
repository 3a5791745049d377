#!/usr/bin/env bash
# The browser figures of the README: builds the page (scripts/web.sh) and the
# npm tools (web/tests), then runs web/tests/bench.js in headless chromium:
# module sizes, time to the first picture, frame pacing over a minute of play,
# the 380-tone siren, and the browser's CPU share. About two and a half minutes.
# Environment: PUFFY_WEB_BUILD_DIR (default build-web).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
web_build_dir="${PUFFY_WEB_BUILD_DIR:-$root/build-web}"
PUFFY_WEB_BUILD_DIR="$web_build_dir" "$root/scripts/web.sh" --build "$web_build_dir/page" >/dev/null
cd "$root/web/tests"
npm ci --no-audit --no-fund --loglevel=error
exec node bench.js "$web_build_dir/page"
