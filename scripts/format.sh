#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats the C++ sources of src/, tests/, bench/ and fuzz/ in place with
# clang-format and the committed .clang-format (installed when missing).
#   scripts/format.sh           format every .cpp and .h there
#   scripts/format.sh --check   change nothing; list what is not formatted and
#                               fail if anything is (scripts/ci/check_format.sh)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check=false
case "${1:-}" in
"") ;;
--check) check=true ;;
*) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

"$root/scripts/lib/install_packages.sh" clang-format
# Versions lay some code out differently: the one the style was tuned with first.
formatter="$(command -v clang-format-14 || command -v clang-format)"

cd "$root"
mapfile -t files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if $check; then
    # One line per place that would change; the status says whether any would.
    "$formatter" --style=file --dry-run --Werror "${files[@]}"
    echo "format: ${#files[@]} files as .clang-format lays them out"
else
    "$formatter" --style=file -i "${files[@]}"
    echo "format: ${#files[@]} files formatted"
fi
