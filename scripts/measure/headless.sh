#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Headless speed, three ways: the shipped replay's --timedemo line (its run
# alone), a half hour of random keys across the menus, name entries and many
# games recorded once and played back as a whole process (start-up, reading
# and digest included), and the level select left waiting ten virtual minutes
# as a whole process. RUNS runs of each (default 11); prints the medians.
# Usage: scripts/measure/headless.sh [BUILD_DIR]   environment: RUNS, SEED (default 19)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
exe="${1:-$root/build-release}/puffy_world"
[ -x "$exe" ] || { echo "no $exe: run scripts/setup.sh first" >&2; exit 1; }
runs="${RUNS:-11}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" && cp "$root/data/"* "$work/data/"

# 1800 virtual seconds of keys at random moments; ESC and STOP left out, so
# the run goes through the title, the level select, games, names and the table
# again and again.
python3 - "${SEED:-19}" >"$work/keys.txt" <<'PY'
import random, sys
rng, total, lines = random.Random(int(sys.argv[1])), 0.0, []
keys = ["RETURN"] * 6 + ["LEFT"] * 5 + ["RIGHT"] * 5 + ["DOWN"] * 6 + ["F5"] * 4 + ["SPACE", "A"]
while total < 1800:
    wait = rng.choice([rng.uniform(0.02, 0.3), rng.uniform(0.1, 1.0), rng.uniform(0.5, 3.0)])
    total += wait
    lines += ["wait %.4f" % wait, "press " + " ".join(rng.choice(keys) for _ in range(rng.choice([1, 1, 1, 2, 3])))]
print("\n".join(lines))
PY
"$exe" --headless --script "$work/keys.txt" --data-dir "$work/data" --date 2026-12-21 --record "$work/keys.replay"
printf 'wait 1.5\npress RETURN\nwait 2\npress RETURN\nwait 600\n' >"$work/levels.txt"

# Seconds of a whole process from its start to its exit, the median of `runs`.
whole() {
    python3 - "$runs" "$@" <<'PY'
import statistics, subprocess, sys, time
times = []
for _ in range(int(sys.argv[1])):
    start = time.perf_counter()
    subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, check=True)
    times.append(time.perf_counter() - start)
print("%.4f" % statistics.median(times))
PY
}
for _ in $(seq "$runs"); do
    "$exe" --headless --replay "$root/replays/whole_game.replay" --timedemo
done | sed 's/.*(\([0-9]*\) times.*/\1/' | sort -n | awk '{v[NR] = $1} END {print "shipped replay, the timedemo line: median " v[int((NR + 1) / 2)] " times real time"}'
keys="$(whole "$exe" --headless --replay "$work/keys.replay" --timedemo)"
echo "half an hour of random keys, the whole process: median $keys s, $(python3 -c "print(round(1800 / $keys))") times real time"
cp "$root/data/"* "$work/data/"
levels="$(whole "$exe" --headless --script "$work/levels.txt" --data-dir "$work/data")"
echo "the level select for ten minutes, the whole process: median $levels s, $(python3 -c "print(round(603.5 / $levels))") times real time"
