# SPDX-License-Identifier: GPL-3.0-or-later
"""What the CPU measurement samples while the game runs: keys typed through the
X server's test extension (XTest), as a player's would arrive, and from /proc
each thread's time on a processor, the peak memory, the hypervisor's steal and
the main thread's run-queue time, read from outside so the game pays nothing."""
import ctypes
import os
import sys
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
