#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures as the X server receives them: on a virtual X server, a probe
# (bench/probe/xprobe.c) watches the game's window with XDamage and types
# with XTest. It times the first picture drawn in the window and counts the
# blank ones before it (the server clears a window it maps: one); in the level select it types KEYS cursor keys and times, for each,
# the first picture and the one that shows the finished change, reading back
# what each picture shows (the highlighted word, the LEVEL line) to count the
# pictures in between. A trivial SDL2 program (bench/probe/key_reference.c),
# whose window changes colour at each key, is timed the same way beside it.
# Usage: scripts/measure/window.sh [BUILD_DIR | EXE]   environment: KEYS (default 40), LOAD=1
# Needs Xvfb, a C compiler, the X development files of XTest and XDamage and
# SDL2's (installed here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
target="${1:-$root/build-release}"
exe="$target"
[ -d "$target" ] && exe="$target/puffy_world"
[ -x "$exe" ] || { echo "no $exe: run scripts/setup.sh first" >&2; exit 1; }
"$root/scripts/lib/install_packages.sh" xvfb gcc libx11-dev libxtst-dev libxdamage-dev libsdl2-dev >&2
keys="${KEYS:-40}"

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -o "$work/xprobe" "$root/bench/probe/xprobe.c" -lX11 -lXtst -lXdamage
cc -O2 -o "$work/key_reference" "$root/bench/probe/key_reference.c" $(sdl2-config --cflags --libs)

exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")" SDL_AUDIODRIVER=dummy
if [ -n "${LOAD:-}" ]; then
    for _ in $(seq "$(nproc)"); do (while :; do :; done) & pids+=($!); done
fi

mkdir -p "$work/data" && cp "$root/data/"* "$work/data/"
# The title and the instructions are left by the script; the probe types in the level select.
printf 'wait 2.5\npress RETURN\nwait 1.5\npress RETURN\nwait 600\n' >"$work/script.txt"
"$work/xprobe" first PUFFY_WORLD &
probe=$!
"$exe" --script "$work/script.txt" --data-dir "$work/data" --date 2026-12-21 &
game=$!
pids+=($game)
wait "$probe"
sleep 5
"$work/xprobe" levels PUFFY_WORLD "$keys" | tail -n 1
kill "$game"

"$work/key_reference" 120 &
pids+=($!)
sleep 1
"$work/xprobe" keys REFERENCE "$keys" | tail -n 1
