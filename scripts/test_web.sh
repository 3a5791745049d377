#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser tests: installs what is missing (emscripten, chromium, node and
# npm from Debian; playwright-core and pngjs from npm into web/tests), builds
# the page and the native program (whose headless screenshots the page must
# match), then runs web/tests in headless chromium.
#   scripts/test_web.sh            build and test; fails on any failure
#   scripts/test_web.sh --if-able  the same, but where the toolchain cannot be
#                                  installed or the npm registry cannot be
#                                  reached, says so and stops with status 0 (CI)
# Environment: PUFFY_BUILD_DIR (default build-release), PUFFY_WEB_BUILD_DIR (default build-web).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
web_build_dir="${PUFFY_WEB_BUILD_DIR:-$root/build-web}"
if_able=false
[ "${1:-}" = "--if-able" ] && if_able=true

# A node that came from elsewhere (one that carries its own npm) is used as it is.
packages=(emscripten chromium python3 gzip brotli)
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
if ! npm ci --no-audit --no-fund --loglevel=error --prefer-offline --fetch-retries=1 --fetch-timeout=30000; then
    if $if_able; then
        echo "test_web: SKIPPED: the npm registry cannot be reached for playwright-core and pngjs" >&2
        exit 0
    fi
    exit 1
fi
# One test file at a time: the tests measure tones and frames against the clock.
PUFFY_PAGE_DIR="$web_build_dir/page" PUFFY_WORLD_EXE="$build_dir/puffy_world" node --test --test-concurrency=1
