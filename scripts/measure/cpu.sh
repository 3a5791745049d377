#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the game costs in a window, phase by phase: on a virtual X server, with
# SDL's dummy sound driver unless SDL_AUDIODRIVER says otherwise, the game is
# played through the title, the instructions, the level select, a game until
# it is over, the siren, the wait after it and the name entry, and the whole
# program is played GAMES times for enough of the siren. Prints a table: share
# of one core per thread over windows of WINDOW seconds, peak memory, time to
# the first picture, key-to-picture times, how close frames come to the time
# they were meant for (with every late frame of play split by cause) and how
# long the siren's 380 tones took on the clock. Takes about 6 minutes.
# Usage: scripts/measure/cpu.sh [BUILD_DIR [--list-late] [--keep-log FILE]]
#   --list-late lists every picture of play shown more than 0.5 ms late, with the parts of its
#   lateness; --keep-log keeps the program's timing log (python3 bench/cpu/measure_cpu.py --analyse FILE
#   splits its pictures again). The measuring itself is bench/cpu/measure_cpu.py.
#   environment: WINDOW (seconds a phase is measured, default 12), GAMES (default 5: the siren over 10 s),
#   RENDERER (auto, software or accelerated; default auto), SDL_AUDIODRIVER,
#   LOAD=1 (another program kept busy on the processor the game runs on)
# Needs Xvfb, python3 and the X test extension library (libxtst6).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-$root/build-release}"
shift || true
exe="$build_dir/puffy_world"
[ -x "$exe" ] || { echo "no $exe: run scripts/setup.sh first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is not installed" >&2; exit 1; }
ldconfig -p 2>/dev/null | grep -q libXtst.so.6 ||
    { echo "the X test extension library is missing: apt-get install libxtst6" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$work/display")"

python3 "$root/bench/cpu/measure_cpu.py" "$exe" "$display" --window "${WINDOW:-12}" --games "${GAMES:-5}" \
    --renderer "${RENDERER:-auto}" ${LOAD:+--load} "$@"
