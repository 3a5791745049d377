#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ source of src/, tests/, bench/ or fuzz/ is not laid out as
# .clang-format says (scripts/format.sh makes it so), naming each place.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exec "$root/scripts/format.sh" --check
