#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian/Ubuntu packages the build needs that are missing (through
# sudo when not run as root), then configures and builds PUFFY_WORLD.
# With --game only what playing needs: the game's packages and the program,
# not the tests, benchmarks, icons or manual page. With --install-only (after
# --game, if given) only the packages, no build.
# Environment: PUFFY_BUILD_DIR (default build-release), PUFFY_BUILD_TYPE (default Release),
#              PUFFY_WERROR=ON (every compiler warning an error, as in CI; default OFF).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
build_type="${PUFFY_BUILD_TYPE:-Release}"

packages=(cmake make g++ pkg-config python3 libsdl2-dev xfonts-shinonome pcf2bdf libpng-dev libinih-dev nettle-dev)
build_target=()
if [ "${1:-}" = "--game" ]; then
    build_target=(--target puffy_world)
else
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth help2man libxtst6 openbox x11-utils)
fi

"$root/scripts/lib/install_packages.sh" "${packages[@]}"
[ "${1:-}" = "--install-only" ] || [ "${2:-}" = "--install-only" ] && exit 0

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" -DPUFFY_WERROR="${PUFFY_WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" ${build_target[@]+"${build_target[@]}"} -j "$(nproc 2>/dev/null || echo 2)"
