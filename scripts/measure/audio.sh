#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The game's sound as a sound server plays it: a private PulseAudio with two
# sinks, the game in a window on a virtual X server playing its title, games,
# sirens, name entries and menus over and over (rounds of about a minute,
# for at least MINUTES) into one,
# and a trivial SDL2 program playing a steady tone into the other at the same
# time; what each sink plays is recorded. Prints the silences found
# inside the game's tones and inside the steady tone, the lengths as heard
# against the game's timeline, and the share of a core the game's audio
# thread took. Takes MINUTES plus a minute or so.
# Usage: scripts/measure/audio.sh [BUILD_DIR]
#   environment: MINUTES (default 10), LOAD=1 (every processor kept busy by
#   another program throughout), KEEP=DIR (keep the recordings and the log)
# Needs Xvfb, python3, a C compiler and SDL2's development files, pulseaudio
# and pulseaudio-utils (installed here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-$root/build-release}"
exe="$build_dir/puffy_world"
[ -x "$exe" ] || { echo "no $exe: run scripts/setup.sh first" >&2; exit 1; }
"$root/scripts/lib/install_packages.sh" pulseaudio pulseaudio-utils xvfb libsdl2-dev gcc python3 >&2
minutes="${MINUTES:-10}"
seconds=$((minutes * 60))

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp "$work"/*.raw "$work"/timing.log "$KEEP"/ 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/tone_reference" "$root/bench/audio/tone_reference.c" $(sdl2-config --cflags --libs)

# The sound server, private to this run: its own runtime folder, no session
# bus. Each sink writes what it plays, on the system clock, into a pipe: a
# null sink's monitor would hand on again what the sink rewinds and renders anew.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run/pulse"
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH"
cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/pulse.socket auth-anonymous=1
load-module module-pipe-sink sink_name=game file=$work/game.fifo rate=48000 channels=1 format=s16le use_system_clock_for_timing=yes
load-module module-pipe-sink sink_name=reference file=$work/reference.fifo rate=48000 channels=1 format=s16le use_system_clock_for_timing=yes
PA
pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$work/pulse.socket"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { echo "the sound server did not start" >&2; exit 1; }
cat "$work/game.fifo" >"$work/game.raw" &
pids+=($!)
cat "$work/reference.fifo" >"$work/reference.raw" &
pids+=($!)

exec 3> >(cat >"$work/display")
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Title, instructions, level select, a game dropped until the well is full,
# the siren, a name of seven letters, the table and play again; no ESC, so
# keys that come early or late still lead on.
python3 - "$seconds" >"$work/script.txt" <<'PY'
import sys
total, t, out = float(sys.argv[1]), 0.0, []
def step(wait, key):
    global t
    out.append("wait %.2f\npress %s" % (wait, key)); t += wait
while t < total:
    step(2.5, "RETURN"); step(1, "RETURN"); step(1, "RIGHT"); step(0.3, "LEFT"); step(0.3, "RETURN")
    for pair in range(16):
        for _ in range(abs(pair % 5 - 2)):
            step(0.15, "LEFT" if pair % 5 < 2 else "RIGHT")
        step(0.5, "DOWN")
    for _ in range(40):
        step(0.3, "DOWN")
    step(12, "RETURN")
    for _ in range(7):
        step(0.4, "RIGHT"); step(0.4, "RETURN")
    step(2, "SPACE"); step(2, "SPACE")
print("\n".join(out))
PY
mkdir -p "$work/data" && cp "$root/data/"* "$work/data/"

if [ -n "${LOAD:-}" ]; then
    for _ in $(seq "$(nproc)"); do (while :; do :; done) & pids+=($!); done
fi
PULSE_SINK=reference "$work/tone_reference" "$seconds" &
reference=$!
pids+=($reference)
PULSE_SINK=game SDL_AUDIODRIVER=pulseaudio "$exe" --script "$work/script.txt" --data-dir "$work/data" \
    --date 2026-12-21 --timing-log "$work/timing.log" &
game=$!
pids+=($game)
# The audio thread's processor time, from the kernel's accounting, at the end of the run.
audio_ticks() {
    for task in /proc/"$game"/task/*; do
        case "$(cat "$task/comm" 2>/dev/null)" in SDLAudio*) awk '{print $14 + $15}' "$task/stat";; esac
    done | awk '{s += $1} END {print s + 0}'
}
sleep 5
start_ticks="$(audio_ticks)"
start_time="$(date +%s.%N)"
sleep "$((seconds - 10))"
end_ticks="$(audio_ticks)"
end_time="$(date +%s.%N)"
wait "$game" || true
wait "$reference" || true
sleep 1
echo "audio thread: $(python3 -c "print('%.2f' % (100.0 * ($end_ticks - $start_ticks) / $(getconf CLK_TCK) / ($end_time - $start_time)))") % of one core${LOAD:+ (every processor kept busy)}"
python3 "$root/bench/audio/gaps.py" game "$work/game.raw" "$work/timing.log"
python3 "$root/bench/audio/gaps.py" steady "$work/reference.raw"
