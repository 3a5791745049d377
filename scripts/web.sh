#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the browser build needs that is missing (Debian's emscripten,
# the fonts and tools the glyph table is made from, Python), builds the page,
# and serves it on http://127.0.0.1:PORT/puffy_world.html with Python's
# http.server until interrupted.
#   scripts/web.sh [--port N]     build and serve (default port 8000)
#   scripts/web.sh --build DIR    only build, leaving the page's files in DIR
# Environment: PUFFY_WEB_BUILD_DIR (default build-web),
#              PUFFY_WERROR=ON (every compiler warning an error, as in CI; default OFF).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_WEB_BUILD_DIR:-$root/build-web}"
out_dir=""
port=8000
while (($# > 0)); do
    case "$1" in
    --build) out_dir="${2:?--build needs a folder}"; shift 2 ;;
    --port) port="${2:?--port needs a number}"; shift 2 ;;
    *) echo "usage: scripts/web.sh [--port N] | --build DIR" >&2; exit 2 ;;
    esac
done

"$root/scripts/lib/install_packages.sh" emscripten cmake make python3 xfonts-shinonome pcf2bdf gzip brotli

# Debian's emcc finds its node modules only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# The fonts are found outside emscripten's own root.
emcmake cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH -DPUFFY_WERROR="${PUFFY_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)"

page_dir="$build_dir/page"
if [ -n "$out_dir" ]; then
    mkdir -p "$out_dir"
    [ "$(cd "$out_dir" && pwd)" = "$(cd "$page_dir" && pwd)" ] ||
        cp "$page_dir"/* "$out_dir"/
    echo "The page is in $out_dir (open puffy_world.html from any static file server)."
    exit 0
fi
echo "Serving http://127.0.0.1:$port/puffy_world.html (Ctrl+C ends)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$page_dir"
