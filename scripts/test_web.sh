#!/usr/bin/env bash
# The browser tests: installs what is missing (emscripten, chromium, node and
# npm from Debian; playwright-core and pngjs from npm into web/tests), builds
# the page and the native program (whose headless screenshots the page must
# match), then runs web/tests in headless chromium.
#   scripts/test_web.sh            build and test; fails on any failure
#   scripts/test_web.sh --if-able  the same, but where the toolchain cannot be
#                                  installed, says so and stops with status 0 (CI)
# Environment: PUFFY_BUILD_DIR (default build-release), PUFFY_WEB_BUILD_DIR (default build-web).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
web_build_dir="${PUFFY_WEB_BUILD_DIR:-$root/build-web}"
if_able=false
[ "${1:-}" = "--if-able" ] && if_able=true

# A node that came from elsewhere (one that carries its own npm) is used as it is.
packages=(emscripten chromium python3)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
if ! "$root/scripts/lib/install_packages.sh" "${packages[@]}"; then
    if $if_able; then
        echo "test_web: SKIPPED: the browser toolchain (emscripten, chromium, node) does not install here" >&2
        exit 0
    fi
    exit 1
fi

[ -x "$build_dir/puffy_world" ] || "$root/scripts/setup.sh"
PUFFY_WEB_BUILD_DIR="$web_build_dir" "$root/scripts/web.sh" --build "$web_build_dir/page" >/dev/null

cd "$root/web/tests"
npm ci --no-audit --no-fund --loglevel=error
PUFFY_PAGE_DIR="$web_build_dir/page" PUFFY_WORLD_EXE="$build_dir/puffy_world" node --test
