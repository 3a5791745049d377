#!/usr/bin/env python3
"""Plays the game in a window on a virtual X server and measures what each
phase costs: the share of one core per thread (from /proc/PID/task/*/schedstat),
the peak memory, the time to the first picture, how soon a key's effect is
shown, and how close each frame of play comes to its deadline.

Keys are typed through the X server (XTest), as a player's would arrive; the
phases are found from the program's --timing-log (the siren is the first long
pause of the pictures after play began). Run by scripts/measure_cpu.sh, which
starts the X server; the arguments are those of that script.
"""
import argparse
import ctypes
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import threading
import time


class Keyboard:
    """Key presses through the X server's test extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            sys.exit("cannot open the X display " + display)

    def point_at(self, x, y):
        # Without a window manager the keyboard goes to the window under the pointer.
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XSync(self.display, 0)

    def press(self, name):
        """Presses and releases a key; the wall-clock time it was sent, in microseconds."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        sent = time.time_ns() // 1000
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return sent


class TimingLog:
    """The program's --timing-log, read as it grows: presents and keys on the wall clock."""

    def __init__(self, path):
        self.path = path
        self.zero = None
        self.presents = []  # (wall-clock us, when it was due), both wall-clock us
        self.keys = []
        self.tones = []  # (start, end, frequency), wall-clock us
        self.offset = 0
        self.partial = ""

    def read(self):
        try:
            with open(self.path) as f:
                f.seek(self.offset)
                text = f.read()
                self.offset = f.tell()
        except FileNotFoundError:
            return
        lines = (self.partial + text).split("\n")
        self.partial = lines.pop()
        for line in lines:
            fields = line.split()
            if fields[0] == "clock_zero_epoch_us":
                self.zero = int(fields[1])
            elif fields[0] == "present":
                self.presents.append((self.zero + int(fields[1]), self.zero + int(fields[2])))
            elif fields[0] == "key":
                self.keys.append(self.zero + int(fields[1]))
            elif fields[0] == "tone":
                self.tones.append((self.zero + int(fields[1]), self.zero + int(fields[2]), int(fields[3])))

    def last_present(self):
        self.read()
        return self.presents[-1][0] if self.presents else None


class CpuSampler(threading.Thread):
    """Every 50 ms: each thread's time on a processor (ns) and the peak memory."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []  # (wall-clock us, {tid: ns})
        self.names = {}
        self.peak_kb = 0
        self.threads_most = 0
        self.running = True

    def sample(self):
        now = time.time_ns() // 1000
        times = {}
        try:
            tids = os.listdir(f"/proc/{self.pid}/task")
        except FileNotFoundError:
            return False
        for tid in tids:
            try:
                with open(f"/proc/{self.pid}/task/{tid}/schedstat") as f:
                    times[int(tid)] = int(f.read().split()[0])
                if int(tid) not in self.names:
                    with open(f"/proc/{self.pid}/task/{tid}/comm") as f:
                        self.names[int(tid)] = f.read().strip()
            except (FileNotFoundError, ProcessLookupError):
                pass
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak_kb = max(self.peak_kb, int(line.split()[1]))
        except FileNotFoundError:
            return False
        self.threads_most = max(self.threads_most, len(times))
        self.samples.append((now, times))
        return True

    def run(self):
        while self.running and self.sample():
            time.sleep(0.05)

    def at(self, when):
        """The sample nearest to the wall-clock time `when`."""
        return min(self.samples, key=lambda s: abs(s[0] - when))

    def kind(self, tid):
        if tid == self.pid:
            return "main"
        return "audio" if self.names.get(tid, "").startswith("SDLAudio") else "other"

    def share(self, start, end):
        """Share of one core per kind of thread between two wall-clock times, and the seconds measured."""
        (t0, a), (t1, b) = self.at(start), self.at(end)
        seconds = (t1 - t0) / 1e6
        shares = {"main": 0.0, "audio": 0.0, "other": 0.0}
        for tid, ns in b.items():
            shares[self.kind(tid)] += (ns - a.get(tid, 0)) / 1e9 / seconds * 100 if seconds > 0 else 0
        return shares, seconds


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    return values[min(len(values) - 1, int(p / 100 * len(values)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("display")
    parser.add_argument("--window", type=float, default=12, help="seconds measured per phase (at least 10)")
    parser.add_argument("--games", type=int, default=5, help="games played, for enough of the siren")
    parser.add_argument("--renderer", default="auto")
    parser.add_argument("--load", action="store_true",
                        help="keep another program busy on the processor the game runs on")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="puffy_measure_")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for name in ("PUFFY_S.DAT", "PUFFY_W.DAT"):
        with open(os.path.join(root, "data", name), "rb") as src, open(os.path.join(work, name), "wb") as dst:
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
    log = TimingLog(log_path)

    def wait_until(when):
        delay = when / 1e6 - time.time()
        if delay > 0:
            time.sleep(delay)

    def now():
        return time.time_ns() // 1000

    phases = {}  # name -> list of (start, end) wall-clock us
    lags = {}  # name -> [(sent, taken, shown)]

    def measure(name, seconds):
        start = now()
        time.sleep(seconds)
        phases.setdefault(name, []).append((start, now()))

    def probe_lag(name, keys):
        for key in keys:
            sent = keyboard.press(key)
            time.sleep(0.4)
            lags.setdefault(name, []).append(sent)

    while log.last_present() is None:
        time.sleep(0.01)
    first_picture = log.presents[0][0] - launched

    for game_number in range(args.games):
        first = game_number == 0
        window = args.window if first else 0
        # The title plays its tune; a key is taken at the end of a phrase, then the title scrolls away.
        time.sleep(0.5)
        if first:
            measure("title (lettering and tune)", window)
        keyboard.press("Return")
        time.sleep(4.5)
        if first:
            measure("instructions (waiting for a key)", window)
        keyboard.press("Return")
        time.sleep(1)
        if first:
            measure("level select (waiting for a key)", window)
            probe_lag("level select", ["Left", "Right"] * 5)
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
            phases["play"] = [(play_start, siren_start - 300_000)]
        while log.last_present() == siren_start:
            time.sleep(0.02)
        stripes = log.presents[-1][0]
        phases.setdefault("game-over siren and buzz", []).append((siren_start + 100_000, stripes - 100_000))
        wait_until(stripes + 1_500_000)
        if first:
            measure("game over (waiting for a key)", window)
        keyboard.press("Return")
        time.sleep(1)
        if first:
            measure("name entry (waiting for a key)", window)
            probe_lag("name entry", ["Right", "Left"] * 3)
        keyboard.press("Escape")  # the name as typed so far
        time.sleep(1.5)
        keyboard.press("Return")  # the best-players table
        time.sleep(2)
        keyboard.press("space" if game_number + 1 < args.games else "Escape")  # play again, or the ending
    time.sleep(2)
    keyboard.press("Return")  # the ending screen is held until a key
    try:
        game.wait(timeout=20)
    except subprocess.TimeoutExpired:
        game.kill()
    sampler.running = False
    sampler.join()
    if hog:
        hog.kill()
    log.read()

    cpu = os.popen("lscpu | sed -n 's/^Model name: *//p'").read().strip() or platform.processor()
    print(f"machine: {cpu}, {os.cpu_count()} logical processors, Linux {platform.release()}")
    print(f"display: Xvfb; sound: SDL_AUDIODRIVER={env['SDL_AUDIODRIVER']}; renderer: {args.renderer}"
          + ("; another program busy on the same processor" if args.load else ""))
    print()
    print(f"{'phase':36} {'seconds':>7} {'main':>6} {'audio':>6} {'other':>6} {'total':>6}   (% of one core)")
    for name, spans in phases.items():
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
    print(f"peak memory (VmHWM): {sampler.peak_kb / 1024:.1f} MB; threads at most: {sampler.threads_most}")
    print(f"first picture: {first_picture / 1000:.1f} ms after the start")
    presents = [p for p in log.presents]
    for name, sent_times in lags.items():
        shown = []
        for sent in sent_times:
            after = [p[0] for p in presents if p[0] >= sent]
            if after and after[0] - sent < 300_000:
                shown.append((after[0] - sent) / 1000)
        print(f"key to picture, {name}: median {statistics.median(shown):.1f} ms, worst {max(shown):.1f} ms "
              f"({len(shown)} keys)" if shown else f"key to picture, {name}: no change seen")
    if "play" in phases:
        start, end = phases["play"][0]
        offsets = [(at - deadline) / 1000 for at, deadline in presents if start <= at <= end]
        if offsets:
            close = sum(1 for o in offsets if abs(o) <= 0.5)
            print(f"pictures during play: {len(offsets)}, within 0.5 ms of when they were due: {100 * close / len(offsets):.0f} %"
                  f" (median {statistics.median(offsets):+.2f} ms, earliest {min(offsets):+.2f}, latest "
                  f"{max(offsets):+.2f}, 99th percentile {percentile(offsets, 99):+.2f})")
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
    print(f"exit status {game.returncode}")


if __name__ == "__main__":
    main()
