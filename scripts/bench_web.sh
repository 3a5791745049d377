#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The browser's figures beside a trivial page: scripts/measure/web.sh.
exec "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/measure/web.sh" "$@"
