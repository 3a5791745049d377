#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program's window under Wine on a virtual X server: it opens, its
# picture is the title screen dot for dot (as the Linux program draws it
# headless), and it closes by itself with status 0 when its script runs out.
#   scripts/lib/windows_window_check.sh PUFFY_WORLD.EXE LINUX_PUFFY_WORLD
# Wine's environment (WINEPREFIX, ...) is the caller's; scripts/windows.sh --test runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exe="$(realpath "$1")"
linux_exe="$(realpath "$2")"
work="$(mktemp -d)"
xvfb=""
program=""
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data"
cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$work/data/"
# The title screen stands still from two seconds on.
printf 'wait 3\nshot title.png\n' >"$work/headless.txt"
(cd "$work" && "$linux_exe" --headless --script headless.txt --data-dir data)

# A black screen, so that what is drawn stands out wherever the window is put.
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || {
    echo "windows: the virtual X server did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
}
export DISPLAY=":$(cat "$work/display")"
# Wine's desktop process takes its X server when it starts: one started
# without this one (for the headless tests) goes first.
wineserver -k 2>/dev/null || true

# At 640 x 400, drawn by SDL's software renderer: every dot as the machine makes it.
printf 'wait 12\n' >"$work/window.txt"
(cd "$work" && exec wine "$exe" --script window.txt --scale 1 --no-aspect --renderer software \
    --data-dir data >"$work/window.out" 2>&1) &
program=$!
shown=false
for _ in $(seq 20); do
    sleep 1
    xwd -root -silent >"$work/screen.xwd"
    if python3 "$root/scripts/lib/window_picture.py" "$work/screen.xwd" "$work/title.png" >"$work/check"; then
        shown=true
        break
    fi
done
cat "$work/check"
status=0
wait "$program" || status=$?
program=""
if ! $shown || [ "$status" -ne 0 ]; then
    echo "windows: the window under Wine $($shown && echo "showed the title" || echo "never showed the title")" \
        "and ended with status $status:" >&2
    cat "$work/window.out" >&2
    exit 1
fi
echo "windows: the window under Wine showed the title screen and closed with status 0"
