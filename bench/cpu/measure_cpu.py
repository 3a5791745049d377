#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Plays the game in a window on a virtual X server and measures what each
phase costs: the share of one core per thread (from /proc/PID/task/*/schedstat),
the peak memory, the time to the first picture, how soon a key's effect is
shown, and how close each frame of play comes to the time it was meant for,
with every late one split by cause: the program's own work, a hold, or a
wake-up the kernel delivered late (runnable but not running, from the main
thread's run-queue time sampled from outside every half millisecond, or not).

Keys are typed through the X server (XTest), as a player's would arrive; the
phases are found from the program's --timing-log (the siren is the first long
pause of the pictures after play began). Run by scripts/measure/cpu.sh, which
starts the X server; the arguments are those of that script.
`measure_cpu.py --analyse LOG [--list-late]` splits the frames of a log kept
with --keep-log again.

This is the driver; samplers.py holds what is sampled while the game runs,
analysis.py the timing log's parser and the split of late pictures.
"""
import argparse
import atexit
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from analysis import RunQueue, TimingLog, frame_report, percentile
from samplers import CpuSampler, Keyboard, RunQueueSampler

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def now():
    return time.time_ns() // 1000


def wait_until(when):
    delay = when / 1e6 - time.time()
    if delay > 0:
        time.sleep(delay)


def analyse_kept_log():
    """A kept log, looked at again: its pictures of play only."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--analyse", metavar="LOG", required=True)
    parser.add_argument("--list-late", action="store_true")
    args = parser.parse_args()
    with open(args.analyse) as f:
        header = f.readline().split()
    log = TimingLog(args.analyse)
    log.read()
    spans = [tuple(log.zero + int(v) for v in span.split("-")) for span in header[2:]]
    frame_report(log.frames, log.wakes, log.refresh, spans, RunQueue(log.runq), args.list_late)


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("display")
    parser.add_argument("--window", type=float, default=12, help="seconds measured per phase (at least 10)")
    parser.add_argument("--games", type=int, default=5, help="games played, for enough of the siren")
    parser.add_argument("--renderer", default="auto")
    parser.add_argument("--load", action="store_true",
                        help="keep another program busy on the processor the game runs on")
    parser.add_argument("--keep-log", help="copy the program's timing log here")
    parser.add_argument("--list-late", action="store_true", help="list every late picture of play with its parts")
    return parser.parse_args()


class Run:
    """The game played through its phases by keys typed at it, and the times of what was measured."""

    def __init__(self, keyboard, log):
        self.keyboard = keyboard
        self.log = log
        self.phases = {}  # name -> list of (start, end) wall-clock us
        self.play_spans = []  # every game's play
        self.lags = {}  # name -> [(sent, taken, shown)]

    def measure(self, name, seconds):
        start = now()
        time.sleep(seconds)
        self.phases.setdefault(name, []).append((start, now()))

    def probe_lag(self, name, keys):
        for key in keys:
            sent = self.keyboard.press(key)
            time.sleep(0.4)
            self.lags.setdefault(name, []).append(sent)

    def play_game(self, game_number, args):
        """One game from the title to the best-players table; the first one measures each phase."""
        keyboard, log = self.keyboard, self.log
        first = game_number == 0
        window = args.window if first else 0
        # The title plays its tune; a key is taken at the end of a phrase, then the title scrolls away.
        time.sleep(0.5)
        if first:
            self.measure("title (lettering and tune)", window)
        keyboard.press("Return")
        time.sleep(4.5)
        if first:
            self.measure("instructions (waiting for a key)", window)
        keyboard.press("Return")
        time.sleep(1)
        if first:
            self.measure("level select (waiting for a key)", window)
            self.probe_lag("level select", ["Left", "Right"] * 5)
        keyboard.press("Return")
        play_start = now() + 1_000_000
        # Play until the pictures pause for two seconds: the siren and the buzz of the game over.
        while True:
            time.sleep(0.1)
            last = log.last_present()
            if now() - last > 2_000_000 and last > play_start:
                break
        siren_start = last
        if first:
            self.phases["play"] = [(play_start, siren_start - 300_000)]
        self.play_spans.append((play_start, siren_start - 300_000))
        while log.last_present() == siren_start:
            time.sleep(0.02)
        stripes = log.presents[-1][0]
        self.phases.setdefault("game-over siren and buzz", []).append((siren_start + 100_000, stripes - 100_000))
        wait_until(stripes + 1_500_000)
        if first:
            self.measure("game over (waiting for a key)", window)
        keyboard.press("Return")
        time.sleep(1)
        if first:
            self.measure("name entry (waiting for a key)", window)
            self.probe_lag("name entry", ["Right", "Left"] * 3)
        keyboard.press("Escape")  # the name as typed so far
        time.sleep(1.5)
        keyboard.press("Return")  # the best-players table
        time.sleep(2)
        keyboard.press("space" if game_number + 1 < args.games else "Escape")  # play again, or the ending


def print_phases(args, env, sampler, run):
    cpu = os.popen("lscpu | sed -n 's/^Model name: *//p'").read().strip() or platform.processor()
    print(f"machine: {cpu}, {os.cpu_count()} logical processors, Linux {platform.release()}")
    print(f"display: Xvfb; sound: SDL_AUDIODRIVER={env['SDL_AUDIODRIVER']}; renderer: {args.renderer}"
          + ("; another program busy on the same processor" if args.load else ""))
    print()
    print(f"{'phase':36} {'seconds':>7} {'main':>6} {'audio':>6} {'other':>6} {'total':>6}   (% of one core)")
    for name, spans in run.phases.items():
        totals = {"main": 0.0, "audio": 0.0, "other": 0.0}
        seconds = 0.0
        for start, end in spans:
            shares, s = sampler.share(start, end)
            for k in totals:
                totals[k] += shares[k] * s
            seconds += s
        row = {k: v / seconds for k, v in totals.items()} if seconds else totals
        print(f"{name:36} {seconds:7.1f} {row['main']:6.1f} {row['audio']:6.1f} {row['other']:6.1f} "
              f"{sum(row.values()):6.1f}")
    print()


def print_timeliness(args, sampler, run_queue, log, run, first_picture):
    """Memory, the first picture, key-to-picture times and how close the pictures of play came to their time."""
    print(f"peak memory (VmHWM): {sampler.peak_kb / 1024:.1f} MB; threads at most: {sampler.threads_most}")
    print(f"first picture: {first_picture / 1000:.1f} ms after the start")
    presents = [p for p in log.presents]
    for name, sent_times in run.lags.items():
        shown = []
        for sent in sent_times:
            after = [p[0] for p in presents if p[0] >= sent]
            if after and after[0] - sent < 300_000:
                shown.append((after[0] - sent) / 1000)
        print(f"key to picture, {name}: median {statistics.median(shown):.1f} ms, worst {max(shown):.1f} ms "
              f"({len(shown)} keys)" if shown else f"key to picture, {name}: no change seen")
    if "play" in run.phases:
        start, end = run.phases["play"][0]
        offsets = [(at - deadline) / 1000 for at, deadline in presents if start <= at <= end]
        if offsets:
            close = sum(1 for o in offsets if abs(o) <= 0.5)
            print(f"pictures during play: {len(offsets)}, within 0.5 ms of when they were due: {100 * close / len(offsets):.0f} %"
                  f" (median {statistics.median(offsets):+.2f} ms, earliest {min(offsets):+.2f}, latest "
                  f"{max(offsets):+.2f}, 99th percentile {percentile(offsets, 99):+.2f})")
    frame_report(log.frames, log.wakes, log.refresh, run.play_spans, RunQueue(run_queue.samples), args.list_late)
    print(f"  processor time taken by the hypervisor (steal) during play: {sampler.stolen(run.play_spans):.2f} % "
          "of the machine's")


def keep_log(path, log_path, log, run, run_queue):
    """The timing log with the spans of play first and the run-queue samples last, for --analyse."""
    with open(log_path) as src, open(path, "w") as dst:
        dst.write(f"# play {' '.join(f'{a - log.zero}-{b - log.zero}' for a, b in run.play_spans)}\n")
        dst.write(src.read())
        for at, queued in run_queue.samples:
            dst.write(f"runq {at - log.zero} {queued}\n")


def print_siren(log):
    # The siren: 380 tones of 5 ms from the first 999 Hz one; the buzz: the 101 after them.
    for at, tone in enumerate(log.tones):
        if tone[2] != 999:
            continue
        siren, buzz = log.tones[at:at + 380], log.tones[at + 380:at + 481]
        if len(buzz) == 101 and buzz[0][2] == 1000:
            late = max(b[0] - a[1] for a, b in zip(siren, siren[1:] + buzz[:1]))
            print(f"siren: 380 tones in {(siren[-1][1] - siren[0][0]) / 1000:.1f} ms (1900.0 scheduled), buzz: 101 "
                  f"in {(buzz[-1][1] - buzz[0][0]) / 1000:.1f} ms (505.0); largest gap between tones "
                  f"{late / 1000:.2f} ms")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--analyse":
        analyse_kept_log()
        return
    args = parse_arguments()

    work = tempfile.mkdtemp(prefix="puffy_measure_")
    atexit.register(shutil.rmtree, work, True)  # the data files and the log: --keep-log keeps a copy
    for name in ("PUFFY_S.DAT", "PUFFY_W.DAT"):
        with open(os.path.join(ROOT, "data", name), "rb") as src, open(os.path.join(work, name), "wb") as dst:
            dst.write(src.read())
    log_path = os.path.join(work, "timing.log")
    keyboard = Keyboard(args.display)
    keyboard.point_at(640, 512)

    env = dict(os.environ, DISPLAY=args.display)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    pin = None
    hog = None
    if args.load:
        pin = {sorted(os.sched_getaffinity(0))[0]}
        hog = subprocess.Popen(["sh", "-c", "while :; do :; done"], preexec_fn=lambda: os.sched_setaffinity(0, pin))
    launched = time.time_ns() // 1000
    game = subprocess.Popen([args.exe, "--data-dir", work, "--date", "2026-12-21", "--timing-log", log_path,
                             "--renderer", args.renderer], env=env, stderr=subprocess.DEVNULL,
                            preexec_fn=(lambda: os.sched_setaffinity(0, pin)) if pin else None)
    sampler = CpuSampler(game.pid)
    sampler.start()
    run_queue = RunQueueSampler(game.pid)
    run_queue.start()
    log = TimingLog(log_path)
    run = Run(keyboard, log)

    while log.last_present() is None:
        time.sleep(0.01)
    first_picture = log.presents[0][0] - launched

    for game_number in range(args.games):
        run.play_game(game_number, args)
    time.sleep(2)
    keyboard.press("Return")  # the ending screen is held until a key
    try:
        game.wait(timeout=20)
    except subprocess.TimeoutExpired:
        game.kill()
    sampler.running = run_queue.running = False
    sampler.join()
    run_queue.join()
    if hog:
        hog.kill()
    log.read()

    print_phases(args, env, sampler, run)
    print_timeliness(args, sampler, run_queue, log, run, first_picture)
    if args.keep_log:
        keep_log(args.keep_log, log_path, log, run, run_queue)
    print_siren(log)
    print(f"exit status {game.returncode}")


if __name__ == "__main__":
    main()
