# SPDX-License-Identifier: GPL-3.0-or-later
"""The analysis of the game's --timing-log: the log parsed as it grows, and
every late picture of play split by cause (the program's own work, a hold, or
a wake-up the kernel delivered late, runnable but not running or not)."""
import bisect
import statistics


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
