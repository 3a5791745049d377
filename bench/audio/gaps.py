#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Silences inside tones, in sound recorded from a sound server's monitor
(raw signed 16-bit mono samples at 48 kHz).

  gaps.py game RECORDING TIMING_LOG   the game's sound against the tones its
      timing log says were scheduled: each stretch of tones without a rest
      between them (a note, a siren) is found in the recording; silences of
      0.5 ms or more inside it are counted, and its length as heard is
      compared with its length on the timeline.
  gaps.py steady RECORDING            a steady tone (the reference program):
      silences of 0.5 ms or more between its first and last sound.

Prints one line of figures per recording (see print_* below).
"""
import array
import statistics
import sys

RATE = 48000
QUIET = 100  # a sample this close to 0 is silence: the tones are +-5000
SHORTEST_GAP = 24  # samples: 0.5 ms
MARGIN = 48  # samples left out at each end of a stretch: 1 ms


def samples(path):
    data = array.array("h")
    with open(path, "rb") as f:
        data.frombytes(f.read())
    return data


def silences(data, start, end):
    """Lengths in samples of the runs of silence of at least SHORTEST_GAP within [start, end)."""
    found, run = [], 0
    for i in range(max(start, 0), min(end, len(data))):
        if -QUIET < data[i] < QUIET:
            run += 1
        else:
            if run >= SHORTEST_GAP:
                found.append(run)
            run = 0
    if run >= SHORTEST_GAP:
        found.append(run)
    return found


def stretches(log):
    """(start, end) host microseconds of each run of tones with no rest between them."""
    tones = []
    with open(log) as f:
        for line in f:
            part = line.split()
            if part and part[0] == "tone":
                tones.append((int(part[1]), int(part[2])))
    tones.sort()
    merged = []
    for start, end in tones:
        if merged and start <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], end)
        else:
            merged.append([start, end])
    return merged


def align(data, spans):
    """The recording's sample index of host time 0. The game's sink carries
    its sound alone: its first sound is the first tone of its timing log."""
    first = next((i for i, v in enumerate(data) if abs(v) >= QUIET), None)
    if first is None:
        sys.exit("gaps.py: the recording is silent")
    return first - spans[0][0] * RATE // 1000000


def heard_length(data, middle, rest=1440):
    """Samples of the sound around `middle`, from its first to its last sounding
    sample: it ends where 30 ms of silence begin (a gap inside it is counted in)."""
    def edge(step):
        i, run, last = middle, 0, middle
        while 0 <= i < len(data) and run < rest:
            if abs(data[i]) < QUIET:
                run += 1
            else:
                run, last = 0, i
            i += step
        return last
    return edge(1) - edge(-1) + 1


def onset(data, expected, window=960):
    """The first sounding sample within 20 ms of `expected` that follows half a
    millisecond of silence: where a stretch begins as heard (the timeline
    places the device's buffers a few milliseconds this way or that)."""
    run = 0
    for i in range(max(expected - window - SHORTEST_GAP, 0), min(expected + window, len(data))):
        if abs(data[i]) < QUIET:
            run += 1
        else:
            if run >= SHORTEST_GAP and i >= expected - window:
                return i
            run = 0
    return None


def game(recording, log):
    data = samples(recording)
    spans = stretches(log)
    if not spans:
        sys.exit("gaps.py: no tones in " + log)
    zero = align(data, spans)
    # Where the recording stands against the timeline moves: a silence the
    # server inserted delays all that follows. Each stretch is looked for
    # from where the one before it was heard.
    offset = zero
    gaps, checked, missing, lengths, shifts = [], 0, 0, [], []
    for k, (start, end) in enumerate(spans):
        a = offset + start * RATE // 1000000
        n = (end - start) * RATE // 1000000
        if a < 0 or a + n > len(data):
            continue
        checked += 1
        # Looked for near where it should be, then further off after a jump.
        begin = a if k == 0 else onset(data, a)
        if begin is None:
            begin = onset(data, a, 4800)
        if begin is None:
            missing += 1
            continue
        shifts.append((begin - a) * 1000 / RATE)
        offset = begin - start * RATE // 1000000
        gaps += silences(data, begin + MARGIN, begin + n - MARGIN)
        # Length as heard, for stretches 30 ms or more from the next and the one before.
        alone = (k == 0 or start - spans[k - 1][1] >= 30000) and (k + 1 == len(spans) or spans[k + 1][0] - end >= 30000)
        if alone:
            lengths.append((end - start, heard_length(data, begin + n // 2) * 1e6 / RATE))
    minutes = (spans[-1][1] - spans[0][0]) / 60e6
    longest = max(gaps, default=0) * 1000 / RATE
    errors = sorted(abs(h - e) / 1000 for e, h in lengths)
    sirens = [h / 1000 for e, h in lengths if e >= 1800000]
    print("game: %.1f min of the program's sound, %d stretches of tones, %d not found, %d silences inside them "
          "(%.1f a minute, longest %.1f ms); lengths as heard against the timeline: median %.2f ms off, "
          "99th percentile %.2f, worst %.2f ms; each start against the one before: %.1f to %.1f ms, "
          "%.1f ms later in all; "
          "siren and buzz as heard (2405 ms on the timeline): %s ms"
          % (minutes, checked, missing, len(gaps), len(gaps) / minutes if minutes else 0, longest,
             statistics.median(errors) if errors else 0, errors[int(0.99 * (len(errors) - 1))] if errors else 0,
             errors[-1] if errors else 0, min(shifts, default=0), max(shifts, default=0),
             (offset - zero) * 1000 / RATE,
             ", ".join("%.1f" % s for s in sirens) or "none"))


def steady(recording):
    data = samples(recording)
    first = next((i for i, v in enumerate(data) if abs(v) >= QUIET), None)
    if first is None:
        sys.exit("gaps.py: no sound in " + recording)
    last = len(data) - 1
    while abs(data[last]) < QUIET:
        last -= 1
    gaps = silences(data, first, last)
    minutes = (last - first) / RATE / 60
    print("reference: %.1f min of its tone, %d silences inside it (%.1f a minute, longest %.1f ms)"
          % (minutes, len(gaps), len(gaps) / minutes if minutes else 0, max(gaps, default=0) * 1000 / RATE))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "game":
        game(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "steady":
        steady(sys.argv[2])
    else:
        sys.exit(__doc__)
