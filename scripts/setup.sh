#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages the build needs that are missing (through
# sudo when not run as root), then configures and builds PUFFY_WORLD.
# Environment: PUFFY_BUILD_DIR (default build-release), PUFFY_BUILD_TYPE (default Release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
build_type="${PUFFY_BUILD_TYPE:-Release}"

packages=(cmake make g++ pkg-config python3 libsdl2-dev xfonts-shinonome pcf2bdf libpng-dev libgtest-dev libbenchmark-dev xvfb xauth nettle-dev)

if command -v dpkg-query >/dev/null 2>&1; then
    missing=()
    for package in "${packages[@]}"; do
        status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
        [ "$status" = "install ok installed" ] || missing+=("$package")
    done
    if ((${#missing[@]} > 0)); then
        echo "Installing the missing packages: ${missing[*]}" >&2
        as_root=()
        if [ "$(id -u)" -ne 0 ]; then
            command -v sudo >/dev/null 2>&1 || {
                echo "These packages are missing and sudo is not available; install them as root:" >&2
                echo "  apt-get install ${missing[*]}" >&2
                exit 1
            }
            as_root=(sudo)
        fi
        ${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get update
        ${as_root[@]+"${as_root[@]}"} env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends "${missing[@]}"
    fi
else
    echo "No dpkg here: make sure these are installed: ${packages[*]}" >&2
fi

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)"
