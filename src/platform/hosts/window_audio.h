// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Square-wave tones for the window host, rendered by timestamp. The game puts
// tones on the host clock; the audio thread asks, sample by sample, which tone
// sounds at that moment, a fixed small latency behind the clock. The audio
// buffers therefore never decide how long a tone lasts or how long the game waits.
// The audio thread neither allocates, nor locks, nor logs: the tones reach it
// through a ring of fixed size that the game thread fills and it empties.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class ToneSynth {
public:
    ToneSynth(int sampleRate, int16_t amplitude);

    // Game thread: `frequency` Hz (0 = silence) from `start` to `end`, in host
    // microseconds. Tones come in time order and do not overlap. With the
    // ring full (the device has stopped asking for sound) the tone is dropped.
    void schedule(int frequency, int64_t start, int64_t end);

    // Audio thread: `count` mono samples, the first at host time `start`
    // (microseconds, fractional); sample k at start + k * `microsPerSample`
    // (by default 1 / sampleRate seconds: a device that keeps its rate).
    // Tones that have ended by the last sample are forgotten.
    void render(int16_t* out, int count, double start, double microsPerSample = 0);

    // Any thread: the loudness from the next buffer on (0 is silence); the tones' times stay as they are.
    void setAmplitude(int16_t amplitude) { amplitude_.store(amplitude); }
    int16_t amplitude() const { return amplitude_.load(); }

    int sampleRate() const { return rate_; }
    // Any thread: tones scheduled and not yet forgotten; tones dropped because the ring was full.
    std::size_t queued() const { return head_.load() - tail_.load(); }
    uint64_t dropped() const { return dropped_.load(); }
    // Audio thread: true when no tone sounds anywhere between `from` and `to`.
    bool silentBetween(double from, double to) const;

    // Tones the ring holds: minutes of the shortest tones the game plays.
    static constexpr std::size_t RING_SIZE = 8192;

private:
    struct Tone {
        int frequency;
        int64_t start;
        int64_t end;
    };
    static_assert((RING_SIZE & (RING_SIZE - 1)) == 0);
    // One writer (the game thread) moves head_, one reader (the audio thread) tail_.
    Tone ring_[RING_SIZE] = {};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
    int rate_;
    std::atomic<int16_t> amplitude_;
    double phase_ = 0;            // 0..1 through the current cycle
    int64_t soundingStart_ = -1;  // start of the tone being rendered, to begin each tone on a fresh cycle
};

// Where each audio buffer lies on the host clock. Buffers follow each other
// without gaps, and their start is kept at "host time at the callback minus
// the latency", so the sound card's own clock (or a burst of callbacks when
// the device fills its first buffers) cannot move the sound away from the
// game. Where nothing sounds the buffer simply starts at that target; while a
// tone sounds the buffers keep the device's pace, and are stretched or
// squeezed slowly towards the target only when the callbacks have moved by
// more than their jitter, so no tone changes length.
// How much host time a buffer covers is measured from the callbacks over tens
// of seconds, so a device whose clock runs a few per cent fast or slow (or
// paces itself by a timer, as SDL's disk driver does) neither drifts away nor
// chops the tones, and the callbacks' bursts do not stretch a tone. A long
// stall (a suspended device) starts afresh.
class AudioTimeline {
public:
    AudioTimeline(int sampleRate, int64_t latencyMicros);
    // The host time of the first sample of a buffer of `count` samples
    // requested when the host clock reads `hostNow`; `synth` tells where
    // nothing sounds (without one the start is only ever slewed).
    double next(int64_t hostNow, int count, const ToneSynth* synth = nullptr);
    // Host microseconds per sample of the buffer placed last: the device's own
    // pace, stretched or squeezed a little while the buffer is slewed.
    double microsPerSample() const { return bufferSampleMicros_; }
    int64_t latency() const { return latency_; }

    // The most a device's clock is believed to be off; beyond it the callbacks are bursts or stalls.
    static constexpr double MAX_DRIFT = 0.12;

private:
    // Host microseconds of callbacks before the measured pace is used.
    static constexpr double RATE_SETTLED = 250000;
    // The least weight of a callback in the measurement: about the last 4,000
    // count (some 40 s of 512-sample buffers), so the callbacks' jitter and
    // bursts move the measured pace, and with it a tone's length, by far less than 0.01 %.
    static constexpr double RATE_WEIGHT = 1.0 / 4096;
    // The slow mean offset's weight of a callback: about the last 100 count.
    static constexpr double SLOW_WEIGHT = 0.01;
    // Callbacks in the slow mean before it can start a slew: a few bursts' worth.
    static constexpr int64_t SLOW_SETTLED = 16;
    // Host microseconds the slow mean offset may reach before a sounding tone
    // is slewed: callbacks that come earlier eat into the latency's margin,
    // later ones only put the sound a little further behind the picture.
    static constexpr double SLEW_FROM = 3000;
    static constexpr double LATE_SLEW_FROM = 20000;
    void measureRate(int64_t hostNow, int count);

    int rate_;
    int64_t latency_;
    bool started_ = false;
    double next_ = 0;
    double meanOffset_ = 0;
    double slowOffset_ = 0;
    int64_t offsets_ = 0;     // callbacks in the means
    bool slewing_ = false;    // taking in an offset that passed SLEW_FROM
    double microsPerSample_;  // the device's pace as measured
    double bufferSampleMicros_;
    int64_t rateFrom_ = 0;     // host time of the callback the pace is measured from
    int64_t rateSamples_ = 0;  // samples asked for since then
    int64_t points_ = 0;
    double meanX_ = 0, meanY_ = 0, varX_ = 0, varY_ = 0, covXY_ = 0;  // samples (x) against host time (y)
};

}  // namespace platform
