// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's sound: tones rendered by their timestamps, and the
// timeline that places the sound device's buffers on the host's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "platform/hosts/window_audio.h"

using platform::AudioTimeline;
using platform::ToneSynth;

namespace {

constexpr int RATE = 48000;
constexpr int BUFFER = 512;

// Drives a synthesiser the way the audio device does: buffers requested at
// host times `callbackAt(i)`, placed by an AudioTimeline, rendered in turn.
struct Rendered {
    std::vector<int16_t> samples;
    std::vector<double> bufferStarts;  // host time of each buffer's first sample
    std::vector<double> sampleMicros;  // host time each sample of the buffer stands for
    std::vector<int64_t> askedAt;      // host time of each callback
    double hostTimeOf(std::size_t sample) const {
        return bufferStarts[sample / BUFFER] + (sample % BUFFER) * sampleMicros[sample / BUFFER];
    }
};

template <class CallbackTime>
Rendered renderThroughTimeline(ToneSynth& synth, int buffers, int64_t latency, CallbackTime callbackAt) {
    AudioTimeline timeline(RATE, latency);
    Rendered out;
    std::vector<int16_t> buffer(BUFFER);
    for (int i = 0; i < buffers; ++i) {
        const int64_t now = callbackAt(i);
        const double start = timeline.next(now, BUFFER, &synth);
        out.askedAt.push_back(now);
        out.bufferStarts.push_back(start);
        out.sampleMicros.push_back(timeline.microsPerSample());
        synth.render(buffer.data(), BUFFER, start, timeline.microsPerSample());
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// First and one past the last sounding sample.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<int16_t>& samples) {
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

int signChanges(const std::vector<int16_t>& samples, std::size_t from, std::size_t to) {
    int changes = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((samples[i] > 0) != (samples[i - 1] > 0) && samples[i] != 0 && samples[i - 1] != 0) ++changes;
    return changes;
}

}  // namespace

TEST(ToneSynth, RendersEachToneForItsScheduledLengthAtItsFrequency) {
    struct Case {
        const char* what;
        int frequency;
        int64_t start, end;
    };
    const Case cases[] = {
        {"one 55 ms tone", 440, 100000, 155000},
        {"one 5 ms tone", 2000, 30000, 35000},
        {"a tone of 17.5 ms", 2000, 12500, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToneSynth synth(RATE, 4000);
        synth.schedule(c.frequency, c.start, c.end);
        std::vector<int16_t> samples(RATE / 2);
        for (std::size_t at = 0; at < samples.size(); at += BUFFER)
            synth.render(samples.data() + at, static_cast<int>(std::min<std::size_t>(BUFFER, samples.size() - at)),
                         at * 1e6 / RATE);
        const auto [first, last] = soundingSpan(samples);
        const double startSample = c.start * RATE / 1e6, endSample = c.end * RATE / 1e6;
        EXPECT_NEAR(static_cast<double>(first), startSample, 1.0);
        EXPECT_NEAR(static_cast<double>(last), endSample, 1.0);
        // Two sign changes a cycle: the pitch is the one asked for.
        const double cycles = (c.end - c.start) / 1e6 * c.frequency;
        EXPECT_NEAR(signChanges(samples, first, last), 2 * cycles, 2.0);
        EXPECT_EQ(synth.queued(), 0u) << "a tone that has ended is forgotten";
    }
}

TEST(ToneSynth, SilenceAndGapsBetweenTonesStaySilent) {
    ToneSynth synth(RATE, 4000);
    synth.schedule(500, 0, 10000);
    synth.schedule(0, 10000, 20000);  // the rest of a staccato note
    synth.schedule(500, 30000, 40000);
    std::vector<int16_t> samples(RATE / 20);  // 50 ms
    synth.render(samples.data(), static_cast<int>(samples.size()), 0);
    auto countSounding = [&](double fromMicros, double toMicros) {
        int n = 0;
        for (std::size_t i = static_cast<std::size_t>(fromMicros * RATE / 1e6);
             i < static_cast<std::size_t>(toMicros * RATE / 1e6); ++i)
            n += samples[i] != 0;
        return n;
    };
    EXPECT_EQ(countSounding(0, 10000), 480);
    EXPECT_EQ(countSounding(10000, 30000), 0);
    EXPECT_EQ(countSounding(30000, 40000), 480);
    EXPECT_EQ(countSounding(40000, 50000), 0);
}

// 380 tones of 5 ms, back to back as the game schedules them, rendered by
// buffers whose callbacks come late, early and in bursts, or from a sound
// card whose clock runs slow or fast: the run still lasts 1.9 s, and each
// tone of a run of tones and rests still lasts 5 ms and starts when it should
// (one latency after its time on the host clock).
TEST(ToneSynth, TimelineKeepsToneLengthsWhateverTheCallbacksDo) {
    struct Case {
        const char* what;
        double clockRatio;  // host microseconds per sound-card microsecond
        int jitterMicros;
        int burst;    // callbacks that come at once
        int prefill;  // buffers the device asks for at once when it starts
    };
    const Case cases[] = {
        {"steady callbacks", 1.0, 0, 1, 1},        {"jittery callbacks", 1.0, 4000, 1, 1},
        {"callbacks two at a time", 1.0, 0, 2, 1}, {"slow sound card", 1.002, 1000, 1, 1},
        {"fast sound card", 0.99, 1000, 1, 1},     {"a device that fills four buffers first", 1.0, 500, 1, 4},
    };
    const int64_t start = 200000, latency = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bufferMicros = BUFFER * 1e6 / RATE;
        auto callbacks = [&c, bufferMicros](unsigned seed) {
            return [&c, bufferMicros, random = std::mt19937(seed)](int i) mutable {
                std::uniform_int_distribution<int> jitter(-c.jitterMicros, c.jitterMicros);
                const int slot = std::max(0, (i - c.prefill + 1) / c.burst * c.burst);
                return static_cast<int64_t>(slot * bufferMicros * c.clockRatio) + jitter(random);
            };
        };

        ToneSynth run(RATE, 4000);
        for (int i = 0; i < 380; ++i) run.schedule(i % 2 ? 300 : 600, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered all = renderThroughTimeline(run, 3 * RATE / BUFFER, latency, callbacks(7));
        const auto [first, last] = soundingSpan(all.samples);
        ASSERT_LT(first, last);
        EXPECT_NEAR(static_cast<double>(last - first) / RATE, 1.9, 1.9 * 0.03);

        ToneSynth alternating(RATE, 4000);
        for (int i = 0; i < 380; ++i) alternating.schedule(i % 2 ? 0 : 1000, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered pulses = renderThroughTimeline(alternating, 3 * RATE / BUFFER, latency, callbacks(11));
        struct Pulse {
            std::size_t first;
            int length;
        };
        std::vector<Pulse> sounding;
        for (std::size_t i = 0; i < pulses.samples.size(); ++i) {
            if (pulses.samples[i] == 0) continue;
            if (i == 0 || pulses.samples[i - 1] == 0) sounding.push_back({i, 0});
            ++sounding.back().length;
        }
        ASSERT_EQ(sounding.size(), 190u);
        for (std::size_t n = 0; n < sounding.size(); ++n) {
            EXPECT_NEAR(sounding[n].length, 0.005 * RATE, 0.005 * RATE * 0.03) << "tone " << n;
            // Rendered at its own host time; heard one latency later, whatever the device.
            EXPECT_NEAR(pulses.hostTimeOf(sounding[n].first), start + 10000.0 * n, 1000.0) << "tone " << n;
        }
        // Once settled, each buffer lies one latency behind the clock at its
        // callback, give or take the callbacks' own unevenness.
        for (const Rendered* r : {&all, &pulses}) {
            double worst = 0;
            for (std::size_t i = 50; i < r->bufferStarts.size(); ++i)
                worst = std::max(worst, std::fabs(r->bufferStarts[i] + latency - r->askedAt[i]));
            EXPECT_LT(worst, bufferMicros * c.burst + c.jitterMicros + 2000.0);
        }
    }
}

// A device whose clock runs fast or slow by several per cent, steadily: SDL's
// disk driver asks for a 10.67 ms buffer every 10 ms, a cheap sound card may be
// a few per cent slow. The buffers then stand for that much host time, so every
// tone of a run still sounds whole (not cut into pieces by catching up), for
// its length on the host clock, at its pitch, and the run keeps its length.
TEST(AudioTimeline, ADeviceWhoseClockIsOffByPerCentsStillPlaysWholeTones) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    for (double clockRatio : {0.9375, 0.94, 1.05}) {
        SCOPED_TRACE(clockRatio);
        const int64_t start = 300000, latency = 30000;
        ToneSynth alternating(RATE, 4000);
        for (int i = 0; i < 380; ++i) alternating.schedule(i % 2 ? 0 : 1000, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered r = renderThroughTimeline(alternating, 4 * RATE / BUFFER, latency, [&](int i) {
            return static_cast<int64_t>(i * bufferMicros * clockRatio);
        });
        std::vector<std::pair<std::size_t, std::size_t>> pulses;  // first and one past the last sample
        for (std::size_t i = 0; i < r.samples.size(); ++i) {
            if (r.samples[i] == 0) continue;
            if (i == 0 || r.samples[i - 1] == 0) pulses.push_back({i, i});
            pulses.back().second = i + 1;
        }
        ASSERT_EQ(pulses.size(), 190u) << "tones were cut or lost";
        for (std::size_t n = 0; n < pulses.size(); ++n) {
            const double length = r.hostTimeOf(pulses[n].second - 1) - r.hostTimeOf(pulses[n].first);
            EXPECT_NEAR(length, 5000, 5000 * 0.03) << "tone " << n;
            const int changes = signChanges(r.samples, pulses[n].first, pulses[n].second);
            EXPECT_NEAR(changes, 10, 2) << "tone " << n << ": 1000 Hz for 5 ms";
        }
        const double run = r.hostTimeOf(pulses.back().second - 1) - r.hostTimeOf(pulses.front().first);
        EXPECT_NEAR(run, 1895000, 1895000 * 0.01);
        // And the sound stays one latency behind the game.
        for (std::size_t i = 100; i < r.bufferStarts.size(); ++i)
            EXPECT_NEAR(r.bufferStarts[i] + latency - r.askedAt[i], 0, 3000) << "buffer " << i;
    }
}

TEST(AudioTimeline, BuffersFollowEachOtherAndStartAfreshAfterAStall) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    AudioTimeline timeline(RATE, 30000);
    const double first = timeline.next(1000000, BUFFER);
    EXPECT_DOUBLE_EQ(first, 1000000 - 30000) << "the first buffer lies one latency behind the clock";
    const double second = timeline.next(1000000 + static_cast<int64_t>(bufferMicros) + 3000, BUFFER);
    EXPECT_NEAR(second, first + bufferMicros, 100) << "a late callback does not open a gap";
    // The device was suspended for two seconds: no catching up through old tones.
    const double afterStall = timeline.next(3000000, BUFFER);
    EXPECT_DOUBLE_EQ(afterStall, 3000000 - 30000);
}

// Over ten minutes a sound card 0.2 % slow would leave the sound 1.2 s behind
// the game; the timeline keeps it within a buffer, without a jump between buffers.
TEST(AudioTimeline, TakesInTheDriftOfTheSoundCardSmoothly) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    const int64_t latency = 30000;
    AudioTimeline timeline(RATE, latency);
    double previous = 0;
    double worstStep = 0, lastOffset = 0;
    const int buffers = static_cast<int>(600e6 / bufferMicros);
    for (int i = 0; i < buffers; ++i) {
        const int64_t hostNow = static_cast<int64_t>(i * bufferMicros * 1.002);
        const double start = timeline.next(hostNow, BUFFER);
        if (i > 0) worstStep = std::max(worstStep, std::fabs(start - previous - bufferMicros));
        previous = start;
        lastOffset = start - static_cast<double>(hostNow - latency);
    }
    EXPECT_LT(std::fabs(lastOffset), bufferMicros);
    EXPECT_LT(worstStep, bufferMicros * 0.01);
}

// Callback times as a sound server makes them: it wakes at uneven times
// (every `wakeMin` to `wakeMax` microseconds) and takes what the device has
// played since from the stream's `queued` buffers; the client then fills each
// whole buffer freed, one callback after another. So callbacks come one, two
// or three at a time, each up to a few buffers early or late. `clockRatio`:
// host microseconds per device microsecond.
std::vector<int64_t> serverCallbacks(unsigned seed, int64_t wakeMin, int64_t wakeMax, double clockRatio, int count,
                                     int queued = 4) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> wake(wakeMin, wakeMax), delay(20, 1500);
    const double bufferMicros = BUFFER * 1e6 / RATE * clockRatio;
    const int64_t start = 100000;
    std::vector<int64_t> at(static_cast<std::size_t>(queued), start);  // the stream is filled first
    for (int64_t now = start; static_cast<int>(at.size()) < count;) {
        now += wake(random);
        const auto played = static_cast<std::size_t>(static_cast<double>(now - start) / bufferMicros);
        for (int64_t t = now + delay(random); at.size() < played + queued && static_cast<int>(at.size()) < count;
             t += 10)
            at.push_back(t);
    }
    return at;
}

// Over a minute of sirens (1.9 s of back-to-back tones) and notes between
// rests, with the callbacks of a sound server, every stretch of sound as the
// device plays it (its samples at the device's own rate) lasts its length on
// the timeline within 1 ms, and the sound stays one latency behind the clock.
TEST(AudioTimeline, ASoundServersCallbacksLeaveEverySirenAndNoteItsLengthWithinAMillisecond) {
    struct Case {
        const char* what;
        int64_t wakeMin, wakeMax;
        double clockRatio;
        int64_t stepAt, step;  // from host time stepAt on, every callback comes `step` later
        int steps;             // and `step` later again every 15 s, this many times in all
    };
    const Case cases[] = {
        {"a server waking every 5 to 30 ms", 5000, 30000, 1.0, 0, 0, 0},
        {"a server waking every 1 to 21 ms", 1000, 21000, 1.0, 0, 0, 0},
        {"the same from a device 0.3 % slow", 5000, 30000, 1.003, 0, 0, 0},
        {"a server that fell 6 ms behind between two sirens", 5000, 30000, 1.0, 12000000, 6000, 1},
        {"a server that fell 8 ms behind during a siren", 5000, 30000, 1.0, 20500000, 8000, 1},
        {"a server that fell 18 ms behind before each siren", 5000, 30000, 1.0, 12000000, 18000, 3},
    };
    const double bufferMicros = BUFFER * 1e6 / RATE;
    const int64_t latency = 37000;
    struct Stretch {
        int64_t start, end;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToneSynth synth(RATE, 4000);
        std::vector<Stretch> stretches;
        for (int64_t at = 5000000; at < 56000000; at += 15000000) {
            for (int i = 0; i < 380; ++i) synth.schedule(i % 2 ? 880 : 660, at + 5000 * i, at + 5000 * (i + 1));
            stretches.push_back({at, at + 1900000});
            for (int n = 0; n < 12; ++n) {
                const int64_t note = at + 3000000 + 250000 * n;
                synth.schedule(0, note - 62500, note);
                synth.schedule(n % 3 ? 523 : 392, note, note + 187500);
                stretches.push_back({note, note + 187500});
            }
            synth.schedule(0, at + 6000000 - 62500, at + 15000000);
        }
        const int buffers = 60 * RATE / BUFFER;
        const std::vector<int64_t> callbacks = serverCallbacks(3, c.wakeMin, c.wakeMax, c.clockRatio, buffers);
        const Rendered r = renderThroughTimeline(synth, buffers, latency, [&](int i) {
            const int64_t at = callbacks[static_cast<std::size_t>(i)];
            const int64_t steps = at < c.stepAt ? 0 : std::min<int64_t>(c.steps, (at - c.stepAt) / 15000000 + 1);
            return at + steps * c.step;
        });
        // Each stretch as played: its first to its last sounding sample near where it was rendered.
        const double sampleMicros = 1e6 / RATE * c.clockRatio;
        std::size_t from = 0;
        for (const Stretch& s : stretches) {
            while (from < r.samples.size() && (r.samples[from] == 0 || r.hostTimeOf(from) < s.start - 20000)) ++from;
            ASSERT_LT(from, r.samples.size()) << "the stretch at " << s.start << " was not played";
            std::size_t last = from;
            for (std::size_t i = from; i < r.samples.size() && r.hostTimeOf(i) < s.end + 20000; ++i)
                if (r.samples[i] != 0) last = i;
            const double heard = static_cast<double>(last + 1 - from) * sampleMicros;
            EXPECT_NEAR(heard, static_cast<double>(s.end - s.start), 1000.0) << "the stretch at " << s.start;
            EXPECT_NEAR(r.hostTimeOf(from), static_cast<double>(s.start), 6000.0) << "the stretch at " << s.start;
            from = last + 1;
        }
        double worst = 0;
        for (std::size_t i = r.bufferStarts.size() - 300; i < r.bufferStarts.size(); ++i)
            worst = std::max(worst, std::fabs(r.bufferStarts[i] + latency - r.askedAt[i]));
        EXPECT_LT(worst, 3 * bufferMicros) << "the sound stays one latency behind";
    }
}

// A volume change between buffers changes how loud the samples are and
// nothing else: the same samples sound, with the same sign, at the same times.
TEST(ToneSynth, AVolumeChangeTakesEffectAtOnceWithoutMovingAnyTone) {
    ToneSynth steady(RATE, 4000), changed(RATE, 4000);
    for (ToneSynth* s : {&steady, &changed}) {
        s->schedule(700, 5000, 40000);
        s->schedule(0, 40000, 50000);
        s->schedule(300, 50000, 90000);
    }
    std::vector<int16_t> a(RATE / 10), b(RATE / 10);
    const int16_t levels[] = {4000, 1000, 0, 2500};
    for (std::size_t at = 0, n = 0; at < a.size(); at += BUFFER, ++n) {
        const int count = static_cast<int>(std::min<std::size_t>(BUFFER, a.size() - at));
        changed.setAmplitude(levels[n % 4]);
        steady.render(a.data() + at, count, at * 1e6 / RATE);
        changed.render(b.data() + at, count, at * 1e6 / RATE);
        for (int k = 0; k < count; ++k) {
            const int16_t want = a[at + k] == 0 ? 0
                                                : static_cast<int16_t>(a[at + k] > 0 ? levels[n % 4] : -levels[n % 4]);
            ASSERT_EQ(b[at + k], want) << "sample " << at + k;
        }
    }
    EXPECT_EQ(changed.queued(), 0u) << "silenced tones still end when they should";
}

// The game thread fills the ring while the audio thread renders: every tone,
// scheduled just ahead of the buffer that plays it, sounds for its whole
// length, none is lost or read half written. A ring left full (a device that
// has stopped asking) drops what comes after, and takes tones again once
// those before them have been played.
TEST(ToneSynth, TonesCrossFromTheGameThreadToTheAudioThreadWhole) {
    constexpr int TONES = 20000;
    constexpr int64_t LENGTH = 1000;  // microseconds: 48 samples each
    ToneSynth synth(RATE, 1000);
    std::atomic<int64_t> rendered{0};   // host time up to which the audio thread has rendered
    std::atomic<int64_t> scheduled{0};  // host time up to which the game thread has scheduled
    std::thread game([&] {
        for (int i = 0; i < TONES; ++i) {
            const int64_t start = i * LENGTH;
            // A little ahead of the audio thread, as the game's tones are.
            while (start > rendered.load() + 20 * LENGTH) std::this_thread::yield();
            synth.schedule(i % 2 ? 1000 : 0, start, start + LENGTH);
            scheduled.store(start + LENGTH);
        }
    });
    long sounding = 0;
    std::vector<int16_t> buffer(BUFFER);
    const double micros = 1e6 / RATE;
    for (double start = 0; start < TONES * LENGTH;) {
        const double end = start + BUFFER * micros;
        // A buffer is rendered once its tones are scheduled (the latency behind the clock is for that).
        while (static_cast<double>(scheduled.load()) < std::min(end, static_cast<double>(TONES * LENGTH)))
            std::this_thread::yield();
        synth.render(buffer.data(), BUFFER, start, micros);
        for (int16_t v : buffer) sounding += v != 0;
        start = end;
        rendered.store(static_cast<int64_t>(start));
    }
    game.join();
    // Half the tones sound, 48 samples each; the last one may be cut by the last buffer.
    EXPECT_NEAR(static_cast<double>(sounding), TONES / 2 * 48.0, 48.0);
    EXPECT_EQ(synth.dropped(), 0u);

    ToneSynth full(RATE, 1000);
    for (std::size_t i = 0; i < ToneSynth::RING_SIZE + 5; ++i)
        full.schedule(440, static_cast<int64_t>(i) * 100, static_cast<int64_t>(i + 1) * 100);
    EXPECT_EQ(full.queued(), ToneSynth::RING_SIZE);
    EXPECT_EQ(full.dropped(), 5u);
    full.render(buffer.data(), BUFFER, 1e9, micros);  // long after every tone: all played
    EXPECT_EQ(full.queued(), 0u);
    full.schedule(440, 2000000000, 2000001000);
    EXPECT_EQ(full.queued(), 1u);
}
