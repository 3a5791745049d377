#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs one varied set of headless runs with two builds of puffy_world and
compares everything each run leaves behind, byte for byte: its exit status,
what it printed, the screenshots and text dumps of its script, the WAV, the
data files as they were left, the final screen and text, and the replay it
recorded; then each build plays back the other's recordings.

Usage: compare_builds.py OLD_EXE NEW_EXE [--runs N] [--seed S] [--keep DIR]

The set (the same for a given seed): keys pressed at random moments through
every screen, whole games (the shipped example replay's script and the
README's screenshot script), visits to the speed select, names entered, STOP
at random moments, runs on damaged data files and bad scripts. Exit status 0
when every run matches, 1 when any differs (the differences are listed).
"""
import argparse
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "data")

ALL_KEYS = ["RETURN", "ESC", "SPACE", "LEFT", "RIGHT", "UP", "DOWN", "F1", "F2", "F3", "F4", "F5",
            "F6", "F7", "F8", "F9", "F10", "HELP", "A", "z", "7", "#"]
PLAY_KEYS = ["LEFT", "RIGHT", "DOWN", "F5", "F5", "LEFT", "RIGHT"]


def random_keys_script(rng, length, stop_chance):
    """Keys at random moments, a shot and a text dump now and then."""
    lines = []
    shot = 0
    for _ in range(length):
        lines.append("wait %.4f" % rng.choice([rng.uniform(0, 0.05), rng.uniform(0.05, 0.6), rng.uniform(0.5, 4)]))
        roll = rng.random()
        if roll < stop_chance:
            lines.append("press STOP")
        elif roll < 0.45:
            lines.append("press " + " ".join(rng.choice(PLAY_KEYS) for _ in range(rng.randint(1, 3))))
        elif roll < 0.75:
            lines.append("press RETURN")
        else:
            lines.append("press " + rng.choice(ALL_KEYS))
        if rng.random() < 0.08:
            shot += 1
            lines.append("shot shot%d.png" % shot)
            lines.append("text text%d.txt" % shot)
    return "\n".join(lines) + "\n"


def speed_select_script(rng):
    """Title, ESC on the instructions into the speed select, choices there, then on."""
    lines = ["wait 1.5", "press RETURN", "wait 1", "press ESC", "wait %.3f" % rng.uniform(0.5, 3)]
    for _ in range(rng.randint(1, 12)):
        lines.append("press " + rng.choice(["LEFT", "RIGHT", "LEFT", "RIGHT", "RETURN", "ESC", "SPACE"]))
        lines.append("wait %.3f" % rng.uniform(0.05, 2))
        if rng.random() < 0.3:
            lines.append("shot speed%d.png" % len(lines))
    lines += ["press RETURN", "wait 2", "press RETURN", "wait 1", "press RETURN", "wait 20", "shot end.png"]
    return "\n".join(lines) + "\n"


def name_entry_script(rng):
    """Into a game that drops every pair at once, then a name typed with the cursor keys."""
    lines = ["wait 1.5", "press RETURN", "wait 2", "press RETURN", "wait 1",
             "press " + rng.choice(["LEFT", "RIGHT", "RETURN"]), "wait 0.5", "press RETURN"]
    for _ in range(60):
        lines.append("wait 0.3")
        lines.append("press DOWN")
    lines.append("wait 8")
    for _ in range(rng.randint(0, 10)):
        lines.append("press " + " ".join(rng.choice(["LEFT", "RIGHT", "RETURN"]) for _ in range(rng.randint(1, 6))))
        lines.append("wait %.3f" % rng.uniform(0.01, 0.4))
    lines += ["shot name.png", "text name.txt", "press " + rng.choice(["ESC", "RETURN"]), "wait 3",
              "shot table.png", "press SPACE", "wait 2", "press " + rng.choice(["ESC", "RETURN"]), "wait 5"]
    return "\n".join(lines) + "\n"


def file_text(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return f.read()


def make_cases(rng, runs):
    """(name, script text, extra options, data-file overrides) for every run."""
    cases = [
        ("whole_game", file_text("replays/whole_game.script"), ["--date", "2026-12-21"], {}),
        ("screenshots", file_text("docs/screenshots.txt"), ["--date", "2026-12-21"], {}),
        ("stop_at_title", "wait 0.7\npress STOP\nwait 5\nshot after.png\n", [], {}),
        ("missing_table", "wait 5\npress RETURN\nwait 5\n", [], {"PUFFY_W.DAT": None}),
        ("damaged_speed", "wait 2\npress RETURN\nwait 3\npress RETURN\nwait 3\n", [], {"PUFFY_S.DAT": b"8,x,100\r\n"}),
        ("short_table", "wait 2\npress RETURN\nwait 3\npress RETURN\nwait 3\n", [],
         {"PUFFY_W.DAT": b'100,1,"A","2026-01-01"\r\n'}),
        ("bad_script", "wait 1\npress NOKEY\n", [], {}),
    ]
    dates = ["2026-12-21", "1999-12-31", "2000-02-29"]
    for i in range(runs):
        kind = i % 4
        date = ["--date", rng.choice(dates)]
        if kind == 0:
            cases.append(("keys%d" % i, random_keys_script(rng, rng.randint(40, 400), 0.0), date, {}))
        elif kind == 1:
            cases.append(("keys_stop%d" % i, random_keys_script(rng, rng.randint(20, 200), 0.01), date, {}))
        elif kind == 2:
            cases.append(("speed%d" % i, speed_select_script(rng), date, {}))
        else:
            cases.append(("name%d" % i, name_entry_script(rng), date, {}))
    return cases


def run_case(exe, folder, script, options, overrides):
    """Runs one case in `folder` (made fresh); returns the files to compare, by name."""
    data = os.path.join(folder, "data")
    os.makedirs(data)
    for name in ("PUFFY_S.DAT", "PUFFY_W.DAT"):
        if name in overrides:
            if overrides[name] is not None:
                with open(os.path.join(data, name), "wb") as f:
                    f.write(overrides[name])
        else:
            shutil.copy(os.path.join(DATA, name), data)
    with open(os.path.join(folder, "script.txt"), "w", encoding="utf-8") as f:
        f.write(script)
    command = [exe, "--headless", "--script", "script.txt", "--data-dir", "data", "--audio-out", "sound.wav",
               "--record", "run.replay", "--final-shot", "final.png", "--final-text", "final.txt"] + options
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "xdg"))
    done = subprocess.run(command, cwd=folder, env=env, capture_output=True, timeout=600)
    with open(os.path.join(folder, "status"), "w") as f:
        f.write("%d\n" % done.returncode)
    with open(os.path.join(folder, "stdout"), "wb") as f:
        f.write(done.stdout)
    with open(os.path.join(folder, "stderr"), "wb") as f:
        f.write(done.stderr.replace(exe.encode(), b"EXE"))


def play_back(exe, replay, folder):
    """Plays `replay` back headless; the status, the output and the end as files in `folder`."""
    os.makedirs(folder)
    command = [exe, "--headless", "--replay", replay, "--timedemo", "--final-shot", "final.png",
               "--final-text", "final.txt"]
    done = subprocess.run(command, cwd=folder, capture_output=True, timeout=600)
    # The timedemo's speed changes from run to run; its digest does not.
    digest = done.stdout.split(b"sha256 ")[-1].strip() if b"sha256" in done.stdout else b""
    with open(os.path.join(folder, "result"), "wb") as f:
        f.write(b"%d %s\n" % (done.returncode, digest))
        f.write(done.stderr)


def tree_files(folder):
    found = set()
    for parent, _, files in os.walk(folder):
        for name in files:
            found.add(os.path.relpath(os.path.join(parent, name), folder))
    return found


def compare_trees(a, b):
    """The relative paths that differ between two folders (or are in one only)."""
    fa, fb = tree_files(a), tree_files(b)
    differ = sorted((fa ^ fb))
    for name in sorted(fa & fb):
        if not filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False):
            differ.append(name)
    return differ


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--runs", type=int, default=40, help="random runs besides the fixed ones (default 40)")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--keep", help="keep every run's files in this folder")
    args = parser.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    top = args.keep or tempfile.mkdtemp(prefix="puffy_compare_")
    os.makedirs(top, exist_ok=True)
    cases = make_cases(random.Random(args.seed), args.runs)
    failures = []
    for name, script, options, overrides in cases:
        a, b = os.path.join(top, name, "old"), os.path.join(top, name, "new")
        for path in (a, b):
            shutil.rmtree(path, ignore_errors=True)
        run_case(old, a, script, options, overrides)
        run_case(new, b, script, options, overrides)
        differ = compare_trees(a, b)
        # Each build plays back the other's recording.
        if os.path.exists(os.path.join(a, "run.replay")) and os.path.exists(os.path.join(b, "run.replay")):
            play_back(new, os.path.join(a, "run.replay"), os.path.join(top, name, "new_plays_old"))
            play_back(old, os.path.join(b, "run.replay"), os.path.join(top, name, "old_plays_new"))
            if not filecmp.cmp(os.path.join(top, name, "new_plays_old", "result"),
                               os.path.join(top, name, "old_plays_new", "result"), shallow=False):
                differ.append("playback of each other's replay")
        status = open(os.path.join(a, "status")).read().strip()
        print("%-16s status %s  %s" % (name, status, "same" if not differ else "DIFFERS: " + ", ".join(differ)))
        if differ:
            failures.append(name)
    shipped = os.path.join(ROOT, "replays", "whole_game.replay")
    play_back(old, shipped, os.path.join(top, "shipped", "old"))
    play_back(new, shipped, os.path.join(top, "shipped", "new"))
    differ = compare_trees(os.path.join(top, "shipped", "old"), os.path.join(top, "shipped", "new"))
    print("%-16s %s" % ("shipped replay", "same" if not differ else "DIFFERS: " + ", ".join(differ)))
    if differ:
        failures.append("shipped replay")
    if not args.keep:
        if failures:
            print("the runs are kept in", top)
        else:
            shutil.rmtree(top)
    print("%d of %d runs the same" % (len(cases) + 1 - len(failures), len(cases) + 1))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
