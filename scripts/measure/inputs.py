#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Peak memory of the program on huge and hostile inputs, beside the same
program doing nothing (--version), each run in a fresh folder: a replay and a
script just under their 64 MB bound (a replay of keys alone, refused at the
first wait, and the example replay padded with comments, played to its
end), a replay far over
it, a data file of 2 GB and one that is a link to /dev/zero. Prints one line a case: the peak
resident memory, the input's size, and how the run ended.

Usage: scripts/measure/inputs.py [EXE]   (default build-release/puffy_world)
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MB = 1 << 20


def peak(exe, args, folder):
    """Runs the program; its peak resident memory in MB, exit status and first line of output."""
    # GNU time reports the program's own peak; one forked from this script would count the script's memory.
    peak_file = os.path.join(folder, "peak")
    with open(os.path.join(folder, "out.txt"), "wb") as log:
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak_file, exe] + args, cwd=folder, stdout=log,
                                 stderr=subprocess.STDOUT)
    first = open(os.path.join(folder, "out.txt"), "rb").read().split(b"\n")[0].decode(errors="replace")
    return int(open(peak_file).read().split()[-1]) / 1024, status, first[:110]


def replay_of_keys(path, size):
    """A well-formed replay (of version 1, so older builds read it too) of about `size` bytes: a key every few
    poll points, played to its end."""
    with open(path, "w") as f:
        f.write("PUFFY_WORLD replay 1\nhost headless\nclock virtual\ndate 2026-12-21\n")
        f.write("file PUFFY_S.DAT\ndata 8,65,100%0D%0A\n")
        f.write("file PUFFY_W.DAT\n" + 'data 0,0,"","2026-12-21"%0D%0A\n' * 10)
        poll, written = 1000, 0
        chunk = []
        while written < size:
            line = "key %d SPACE\n" % poll
            chunk.append(line)
            written += len(line)
            poll += 300
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))
        f.write("end %d script 0000000000000000 0 0000000000000000\n" % poll)


def padded_whole_game(path, size):
    """The example replay with comment lines before its end line, to about `size` bytes: played to its end."""
    lines = open(os.path.join(ROOT, "replays", "whole_game.replay")).read().splitlines(True)
    with open(path, "w") as f:
        f.write("".join(lines[:-1]))
        padding = "# " + "padding " * 12 + "\n"
        f.write(padding * (size // len(padding)))
        f.write(lines[-1])


def main():
    subprocess.check_call([os.path.join(ROOT, "scripts", "lib", "install_packages.sh"), "time"])
    exe = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-release", "puffy_world"))
    top = tempfile.mkdtemp(prefix="puffy_inputs_")
    data = os.path.join(top, "data")
    os.makedirs(data)

    def fresh_data():
        for name in ("PUFFY_S.DAT", "PUFFY_W.DAT"):
            target = os.path.join(data, name)
            if os.path.lexists(target):
                os.remove(target)
            shutil.copy(os.path.join(ROOT, "data", name), data)

    fresh_data()
    replay_of_keys(os.path.join(top, "keys.replay"), 63 * MB)
    padded_whole_game(os.path.join(top, "padded.replay"), 63 * MB)
    with open(os.path.join(top, "long.script"), "w") as f:
        for _ in range(63):
            f.write("wait 0.001\npress A\n" * (MB // 19))
    with open(os.path.join(top, "huge.replay"), "wb") as f:
        f.truncate(200 * MB)
    start = os.path.join(top, "start.txt")
    with open(start, "w") as f:
        f.write("wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 10\n")
    cases = [
        ("--version (reference)", ["--version"], 0, None),
        ("replay of keys, 63 MB", ["--headless", "--replay", "keys.replay"], 63, None),
        ("whole game + 63 MB", ["--headless", "--replay", "padded.replay", "--timedemo"], 63, None),
        ("replay of 200 MB", ["--headless", "--replay", "huge.replay"], 200, None),
        ("script of 63 MB", ["--headless", "--script", "long.script", "--data-dir", "data"], 63, None),
        ("PUFFY_S.DAT of 2 GB", ["--headless", "--script", "start.txt", "--data-dir", "data"], 2048, "huge"),
        ("PUFFY_S.DAT -> /dev/zero", ["--headless", "--script", "start.txt", "--data-dir", "data"], 0, "zero"),
    ]
    for name, args, size, speed in cases:
        fresh_data()
        target = os.path.join(data, "PUFFY_S.DAT")
        if speed == "huge":
            with open(target, "r+b") as f:
                f.truncate(2048 * MB)
        elif speed == "zero":
            os.remove(target)
            os.symlink("/dev/zero", target)
        mb, status, first = peak(exe, args, top)
        print("%-26s peak %7.1f MB  input %5d MB  status %d  %s" % (name, mb, size, status, first))
    shutil.rmtree(top)


if __name__ == "__main__":
    main()
