#!/usr/bin/env python3
"""Plays the game in a window on a virtual X server and measures what each
phase costs: the share of one core per thread (from /proc/PID/task/*/schedstat),
the peak memory, the time to the first picture, how soon a key's effect is
shown, and how close each frame of play comes to the time it was meant for,
with every late one split by cause: the program's own work, a hold, or a
wake-up the kernel delivered late (runnable but not running, from the main
thread's run-queue time sampled from outside every half millisecond, or not).

Keys are typed through the X server (XTest), as a player's would arrive; the
phases are found from the program's --timing-log (the siren is the first long
pause of the pictures after play began). Run by scripts/measure_cpu.sh, which
starts the X server; the arguments are those of that script.
`measure_cpu.py --analyse LOG [--list-late]` splits the frames of a log kept
with --keep-log again.
"""
import argparse
import bisect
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
    """The program's --timing-log, read as it grows: presents, keys, tones and waits on the wall clock."""

    def __init__(self, path):
        self.path = path
        self.zero = None
        self.presents = []  # (wall-clock us, when it was due), both wall-clock us
        self.frames = []  # one dict per present, with how it came about (see Frame below)
        self.keys = []
        self.tones = []  # (start, end, frequency), wall-clock us
        self.wakes = []  # (target, returned), wall-clock us
        self.runq = []  # a kept log's samples of the game's run-queue time: (wall-clock us, us queued so far)
        self.refresh = 16667
        self.picture = None  # the picture line waiting for its present
        self.sleep = None  # the last wait since that line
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
            if not fields or fields[0].startswith("#"):
                continue
            if fields[0] == "clock_zero_epoch_us":
                self.zero = int(fields[1])
            elif fields[0] == "present":
                self.presents.append((self.zero + int(fields[1]), self.zero + int(fields[2])))
                frame = {"started": self.zero + int(fields[1]), "due": self.zero + int(fields[2]),
                         "ran": int(fields[3]) if len(fields) > 4 else 0,
                         "queued": int(fields[4]) if len(fields) > 4 else 0, "picture": self.picture,
                         "sleep": self.sleep if self.picture else None}
                if self.frames:
                    frame["previous"] = self.frames[-1]["started"]
                self.frames.append(frame)
                self.picture = self.sleep = None
            elif fields[0] == "picture":
                seen, schedule, composing, composed = (self.zero + int(f) for f in fields[1:5])
                self.picture = {"seen": seen, "schedule": schedule, "composing": composing, "composed": composed,
                                "ran_before": int(fields[5]), "queued_before": int(fields[6]),
                                "ran_after": int(fields[7]), "queued_after": int(fields[8]), "held": fields[9],
                                "last_wake": self.wakes[-1] if self.wakes else None}
                self.sleep = None
            elif fields[0] == "wake":
                wake = (self.zero + int(fields[1]), self.zero + int(fields[2]))
                self.wakes.append(wake)
                self.sleep = wake
            elif fields[0] == "runq":
                self.runq.append((self.zero + int(fields[1]), int(fields[2])))
            elif fields[0] == "refresh_interval":
                self.refresh = int(fields[1])
            elif fields[0] == "key":
                self.keys.append(self.zero + int(fields[1]))
            elif fields[0] == "tone":
                self.tones.append((self.zero + int(fields[1]), self.zero + int(fields[2]), int(fields[3])))

    def last_present(self):
        self.read()
        return self.presents[-1][0] if self.presents else None


class RunQueueSampler(threading.Thread):
    """Every half millisecond, how long the game's main thread has been runnable but not running.
    Read from outside, so the game pays nothing for it: the total grows only when the thread gets a
    processor after waiting for one, so between a sample during a sleep and one after its wake-up
    it grows by that wake-up's wait."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []  # (wall-clock us, us queued so far)
        self.running = True

    def run(self):
        try:
            fd = os.open(f"/proc/{self.pid}/task/{self.pid}/schedstat", os.O_RDONLY)
        except FileNotFoundError:
            return
        try:
            while self.running:
                fields = os.pread(fd, 128, 0).split()
                if len(fields) < 2:
                    break
                self.samples.append((time.time_ns() // 1000, int(fields[1]) // 1000))
                time.sleep(0.0005)
        except (OSError, ProcessLookupError):
            pass
        finally:
            os.close(fd)


class RunQueue:
    """The samples of a RunQueueSampler, looked up by time."""

    def __init__(self, samples):
        self.times = [t for t, _ in samples]
        self.values = [v for _, v in samples]

    def grew(self, start, end):
        """How much the run-queue time grew from the last sample before `start` to the first at or
        after `end`; 0 without samples on both sides."""
        i = bisect.bisect_left(self.times, start) - 1
        j = bisect.bisect_left(self.times, end)
        if i < 0 or j >= len(self.times):
            return 0
        return self.values[j] - self.values[i]


class CpuSampler(threading.Thread):
    """Every 50 ms: each thread's time on a processor (ns) and the peak memory."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []  # (wall-clock us, {tid: ns})
        self.steal = []  # (wall-clock us, all processors' time, the hypervisor's share of it), in ticks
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
        try:
            with open("/proc/stat") as f:
                ticks = [int(v) for v in f.readline().split()[1:]]
            # user nice system idle iowait irq softirq steal ...: the first eight make up the time.
            self.steal.append((now, sum(ticks[:8]), ticks[7] if len(ticks) > 7 else 0))
        except (FileNotFoundError, ValueError):
            pass
        self.threads_most = max(self.threads_most, len(times))
        self.samples.append((now, times))
        return True

    def run(self):
        while self.running and self.sample():
            time.sleep(0.05)

    def at(self, when):
        """The sample nearest to the wall-clock time `when`."""
        return min(self.samples, key=lambda s: abs(s[0] - when))

    def stolen(self, spans):
        """Share of the machine's processor time the hypervisor ran something else during the spans."""
        total = stolen = 0
        for start, end in spans:
            inside = [s for s in self.steal if start <= s[0] <= end]
            if len(inside) >= 2:
                total += inside[-1][1] - inside[0][1]
                stolen += inside[-1][2] - inside[0][2]
        return 100 * stolen / total if total else float("nan")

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


def frame_parts(frame, refresh, runq):
    """How late a present was against the time its picture was meant for, in parts (us); None for
    the presents of the held final screen, which have no such time.

    A picture is meant for the time the waits before it say it is (the deadline of the delay loop's
    passes, or the end of a tone) at the first poll point that found it, or for its refresh slot
    when the display's refresh rate held it back. From there: the poll point may have come late
    (the wait before it woke late, or the program was busy), the picture may have waited for its
    comparison, and after its due time come the program's own work and a late wake-up from the
    sleep to that time. Late time the thread was neither running nor waiting to run is the
    kernel's or the hypervisor's (a timer that fired late, a virtual processor not running)."""
    picture = frame["picture"]
    if picture is None:
        return None
    started, due, seen = frame["started"], frame["due"], picture["seen"]
    meant = picture["schedule"]
    if picture["held"] == "refresh" and "previous" in frame:
        meant = max(meant, frame["previous"] + refresh)
    parts = dict.fromkeys(CAUSES, 0)
    behind = max(0, seen - meant)
    if behind:
        wake = picture["last_wake"]
        late_wake = max(0, wake[1] - wake[0]) if wake and wake[1] >= meant else 0
        kernel = min(behind, late_wake)
        parts["behind_queued"] = min(kernel, max(0, runq.grew(wake[0], wake[1]))) if kernel else 0
        parts["behind_lost"] = kernel - parts["behind_queued"]
        parts["behind_busy"] = behind - kernel
    parts["held"] = max(0, due - max(meant, seen))
    sleep = frame["sleep"]
    if sleep and sleep[0] == due:
        # Slept to the due time after composing.
        target, returned = sleep[0], sleep[1]
        late_wake = max(0, returned - target)
        parts["queued"] = min(late_wake, max(0, frame["queued"] - picture["queued_after"]))
        parts["lost"] = late_wake - parts["queued"]
        parts["own"] = max(0, started - max(returned, target))
    else:
        # The due time had come before the picture was composed: the time from then to the
        # present, shared as the thread spent it while composing and presenting.
        after = max(0, started - max(due, meant))
        span = max(1, started - picture["composing"])
        ran = max(0, frame["ran"] - picture["ran_before"])
        queued = max(0, frame["queued"] - picture["queued_before"])
        parts["queued"] = after * min(span, queued) / span
        parts["own"] = after * min(span - min(span, queued), ran) / span
        parts["lost"] = after - parts["queued"] - parts["own"]
    parts["late"] = started - meant
    return parts


CAUSES = {
    "own": "(a) the program's own work after its due time (composing, after the wake-up)",
    "lost": "(b) the sleep to its due time woke late, or composing was stopped, not waiting to run",
    "queued": "(c) the sleep to its due time woke late or composing was stopped: runnable but not running",
    "held": "(d) held past its time for its comparison or its refresh slot",
    "behind_busy": "(d) the program was busy before the poll point that made it",
    "behind_lost": "(b) the wait before it woke late, not waiting to run (the timer fired late)",
    "behind_queued": "(c) the wait before it woke late: runnable but not running",
}


def frame_report(frames, wakes, refresh, spans, runq, listing=False):
    """The split of every present during the spans that came more than 0.5 ms after its time."""
    inside = [f for f in frames if any(a <= f["started"] <= b for a, b in spans)]
    split = [(f, frame_parts(f, refresh, runq)) for f in inside]
    split = [(f, p) for f, p in split if p is not None]
    if not split:
        return
    lates = [p["late"] / 1000 for _, p in split]
    close = sum(1 for v in lates if abs(v) <= 0.5)
    print(f"pictures during play, every game: {len(split)}, within 0.5 ms of the time each was meant for: "
          f"{100 * close / len(split):.1f} % (median {statistics.median(lates):+.2f} ms, earliest {min(lates):+.2f}, "
          f"latest {max(lates):+.2f}, 99th percentile {percentile(lates, 99):+.2f})")
    late = [(f, p) for f, p in split if p["late"] > 500]
    early = sum(1 for v in lates if v < -0.5)
    if early:
        print(f"  shown more than 0.5 ms early: {early}")
    print(f"  more than 0.5 ms late: {len(late)}")
    if listing:
        for f, p in late:
            print("    at {:.3f} s: {}".format((f["started"] - spans[0][0]) / 1e6, ", ".join(
                f"{k} {p[k] / 1000:.2f}" for k in ["late"] + list(CAUSES)))
                  + f" (held: {f['picture']['held']})")
    # The kernel's part: late wake-ups (the sleep to the due time, or the wait before the poll point
    # that made the picture) and time neither running nor waiting to run; the program's: the rest.
    kernel_keys = ("lost", "queued", "behind_lost", "behind_queued")
    program = [(f, p, p["late"] - sum(p[k] for k in kernel_keys)) for f, p in late]
    kernel_only = [(f, p) for f, p, rest in program if rest <= 500]
    queued_most = sum(1 for _, p in kernel_only if p["queued"] + p["behind_queued"] >= p["lost"] + p["behind_lost"])
    print(f"    within 0.5 ms but for the kernel's late wake-ups: {len(kernel_only)} "
          f"(runnable but not running for most of it: {queued_most}; not waiting to run, the timer late: "
          f"{len(kernel_only) - queued_most})")
    beyond = [(f, p, rest) for f, p, rest in program if rest > 500]
    if beyond:
        print(f"    late by more than 0.5 ms without the kernel's part: {len(beyond)}, worst {max(r for _, _, r in beyond) / 1000:.2f} ms")
    all_rest = [p["late"] - sum(p[k] for k in kernel_keys) for _, p in split]
    print(f"    the program's own part of any picture's lateness: at most {max(all_rest) / 1000:.2f} ms "
          f"(median {statistics.median(all_rest) / 1000:.2f})")
    for cause, what in CAUSES.items():
        total = sum(p[cause] for _, p in late) / 1000
        worst = max(p[cause] for _, p in late) / 1000 if late else 0
        if total:
            print(f"      {what}: {total:.2f} ms in all, at most {worst:.2f} ms in one")
    # Every wait during play (the passes', the presents', the tones'): how often the kernel woke it late.
    waits = [w for w in wakes if any(a <= w[1] <= b for a, b in spans)]
    if waits:
        late_waits = []
        for target, returned in waits:
            if returned - target > 500:
                late_waits.append((returned - target, runq.grew(target, returned)))
        lateness = sorted(w[1] - w[0] for w in waits if w[1] >= w[0])
        print(f"  waits during play: {len(waits)}, woken at their time + median {statistics.median(lateness):.0f} us "
              f"(99th percentile {percentile(lateness, 99):.0f} us); woken more than 0.5 ms late: {len(late_waits)}"
              + (f", runnable but not running for {sum(1 for l, q in late_waits if q >= l / 2)} of them most of that"
                 if late_waits else ""))


def percentile(values, p):
    values = sorted(values)
    if not values:
        return float("nan")
    return values[min(len(values) - 1, int(p / 100 * len(values)))]


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--analyse":
        # A kept log, looked at again: its pictures of play only.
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
        return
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
    run_queue = RunQueueSampler(game.pid)
    run_queue.start()
    log = TimingLog(log_path)

    def wait_until(when):
        delay = when / 1e6 - time.time()
        if delay > 0:
            time.sleep(delay)

    def now():
        return time.time_ns() // 1000

    phases = {}  # name -> list of (start, end) wall-clock us
    play_spans = []  # every game's play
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
        play_spans.append((play_start, siren_start - 300_000))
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
    sampler.running = run_queue.running = False
    sampler.join()
    run_queue.join()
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
    frame_report(log.frames, log.wakes, log.refresh, play_spans, RunQueue(run_queue.samples), args.list_late)
    print(f"  processor time taken by the hypervisor (steal) during play: {sampler.stolen(play_spans):.2f} % "
          "of the machine's")
    if args.keep_log:
        with open(log_path) as src, open(args.keep_log, "w") as dst:
            dst.write(f"# play {' '.join(f'{a - log.zero}-{b - log.zero}' for a, b in play_spans)}\n")
            dst.write(src.read())
            for at, queued in run_queue.samples:
                dst.write(f"runq {at - log.zero} {queued}\n")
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
