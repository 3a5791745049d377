#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up and builds when needed, then plays 200 whole headless games with
# seeded random key presses, checking the data files after every game and
# that memory stays flat (the test suite plays 50 of them). The seed is printed
# first; give it back to play the same games again.
# Usage: scripts/soak.sh [--games N] [--seed S] [--verbose]
# Environment: PUFFY_BUILD_DIR (default build-release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"

"$root/scripts/setup.sh"
exec "$build_dir/puffy_soak" "$@"
