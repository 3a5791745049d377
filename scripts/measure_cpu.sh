#!/usr/bin/env bash
# How much of one core the game uses in a window: on a virtual X server, with
# the dummy sound driver, while the title plays its tune, while the level
# select waits for a key, and while a game runs. Prints one line per phase.
# Usage: scripts/measure_cpu.sh [BUILD_DIR]   (default: build-release)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$root/build-release}"
exe="$build_dir/puffy_world"
[ -x "$exe" ] || { echo "no $exe: run scripts/setup.sh first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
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

cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$work/"
# Title (tune) 0-3 s, on to the instructions, the level select from 7 s,
# a game from 19 s; the script ends at 31 s.
cat >"$work/script.txt" <<'SCRIPT'
wait 3
press RETURN
wait 3
press RETURN
wait 12
press RETURN
wait 13
SCRIPT

DISPLAY="$display" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
    "$exe" --script "$work/script.txt" --data-dir "$work" &
game_pid=$!

ticks_per_second="$(getconf CLK_TCK)"
cpu_ticks() {  # utime + stime of the game, in clock ticks
    local stat
    stat="$(cat "/proc/$game_pid/stat")"
    stat="${stat##*) }"  # past the command name, which may hold spaces
    read -r -a fields <<<"$stat"
    echo $((fields[11] + fields[12]))
}
start_ns="$(date +%s%N)"
at() {  # sleep until $1 seconds after the start
    local now_ns target_ns
    now_ns="$(date +%s%N)"
    target_ns=$((start_ns + ${1%.*} * 1000000000))
    ((target_ns > now_ns)) && sleep "$(awk "BEGIN{print ($target_ns - $now_ns) / 1e9}")"
    return 0
}
measure() {  # name, from, to (seconds after the start)
    local before after
    at "$2"; before="$(cpu_ticks)"
    at "$3"; after="$(cpu_ticks)"
    awk -v name="$1" -v t=$((after - before)) -v hz="$ticks_per_second" -v s=$(($3 - $2)) \
        'BEGIN { printf "%-26s %5.1f %% of one core over %d s\n", name, 100 * t / hz / s, s }'
}
measure "title and its tune" 1 3
measure "level select waiting" 8 18
measure "game running" 20 30
wait "$game_pid"
status=$?
game_pid=""
echo "exit status $status"
