#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds when needed, then runs every test (the window test on a
# virtual X server included).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"

"$root/scripts/setup.sh"
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc 2>/dev/null || echo 2)"
