#!/usr/bin/env bash
# The browser's figures beside a trivial page: scripts/measure/web.sh.
exec "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/measure/web.sh" "$@"
