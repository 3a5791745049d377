#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory of long headless runs: a 10-minute and a 10-hour virtual run on
# the title screen (its tune plays all the while, so tones never stop being
# scheduled), each without and with --audio-out. Fails when a 10-hour run
# peaks more than 2 MB above the 10-minute one. Takes about half a minute; the
# 10-hour WAV (3.5 GB) is written to a temporary folder and removed, or left
# out with --no-audio.
# Environment: PUFFY_BUILD_DIR (default build-release).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${PUFFY_BUILD_DIR:-$root/build-release}"
audio=1
[[ "${1:-}" == "--no-audio" ]] && audio=0

PUFFY_BUILD_DIR="$build_dir" "$root/scripts/setup.sh" >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
cp "$root/data/PUFFY_S.DAT" "$root/data/PUFFY_W.DAT" "$work/data/"

# GNU time reports the program's own peak; a wrapper forked from a bigger
# process would report that process's memory instead.
if [[ ! -x /usr/bin/time ]]; then
    echo "needs GNU time (/usr/bin/time): apt-get install time" >&2
    exit 1
fi

peak_kb() {  # seconds, then any further options; prints the peak in KB
    printf 'wait %s\n' "$1" >"$work/wait.txt"
    /usr/bin/time -f %M -o "$work/peak" "$build_dir/puffy_world" --headless --script "$work/wait.txt" \
        --data-dir "$work/data" --date 2026-12-21 "${@:2}"
    cat "$work/peak"
}

failed=0
runs=("without --audio-out|")
[[ $audio == 1 ]] && runs+=("with --audio-out|--audio-out $work/run.wav")
for run in "${runs[@]}"; do
    label="${run%%|*}"
    read -r -a extra <<<"${run#*|}"
    short="$(peak_kb 600 "${extra[@]}")"
    long="$(peak_kb 36000 "${extra[@]}")"
    [[ -f "$work/run.wav" ]] && echo "  10-hour WAV: $(stat -c %s "$work/run.wav") bytes" && rm -f "$work/run.wav"
    grown=$((long - short))
    printf '%-20s peak 10 min %6d KB, 10 h %6d KB, grown %5d KB\n' "$label" "$short" "$long" "$grown"
    ((grown > 2048)) && failed=1
done
if ((failed)); then
    echo "a 10-hour run peaks more than 2 MB above a 10-minute one" >&2
    exit 1
fi
