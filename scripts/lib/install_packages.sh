#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs those of the Debian/Ubuntu packages named as arguments that are
# missing, with apt-get (through sudo when not run as root; waiting while
# another apt-get holds dpkg's lock). Installed ones need no root at all.
set -euo pipefail
if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "No dpkg here: make sure these are installed: $*" >&2
    exit 0
fi
missing=()
for package in "$@"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0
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
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
${as_root[@]+"${as_root[@]}"} "${apt[@]}" update
${as_root[@]+"${as_root[@]}"} "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
