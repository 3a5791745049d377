// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hosts/window_audio.h"

#include <algorithm>
#include <cmath>

namespace platform {

ToneSynth::ToneSynth(int sampleRate, int16_t amplitude) : rate_(sampleRate), amplitude_(amplitude) {}

void ToneSynth::schedule(int frequency, int64_t start, int64_t end) {
    if (end <= start) return;
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= RING_SIZE) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[head & (RING_SIZE - 1)] = Tone{frequency, start, end};
    head_.store(head + 1, std::memory_order_release);
}

bool ToneSynth::silentBetween(double from, double to) const {
    const std::size_t head = head_.load(std::memory_order_acquire);
    for (std::size_t i = tail_.load(std::memory_order_relaxed); i != head; ++i) {
        const Tone& tone = ring_[i & (RING_SIZE - 1)];
        if (tone.frequency > 0 && static_cast<double>(tone.start) < to && static_cast<double>(tone.end) > from)
            return false;
    }
    return true;
}

void ToneSynth::render(int16_t* out, int count, double start, double microsPerSample) {
    if (microsPerSample <= 0) microsPerSample = 1e6 / rate_;
    const double cyclesPerMicro = 1e-6;
    const int16_t amplitude = amplitude_.load();
    // The tones scheduled before this buffer; one scheduled meanwhile waits for the next.
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    for (int k = 0; k < count; ++k) {
        const double t = start + k * microsPerSample;
        while (tail != head && static_cast<double>(ring_[tail & (RING_SIZE - 1)].end) <= t) ++tail;
        int16_t value = 0;
        if (tail != head) {
            const Tone& tone = ring_[tail & (RING_SIZE - 1)];
            if (static_cast<double>(tone.start) <= t && tone.frequency > 0) {
                if (soundingStart_ != tone.start) {
                    soundingStart_ = tone.start;
                    phase_ = 0;
                }
                value = phase_ < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
                phase_ += static_cast<double>(tone.frequency) * microsPerSample * cyclesPerMicro;
                phase_ -= std::floor(phase_);
            }
        }
        out[k] = value;
    }
    // The tones that have ended are handed back to the game thread's side of the ring.
    tail_.store(tail, std::memory_order_release);
}

AudioTimeline::AudioTimeline(int sampleRate, int64_t latencyMicros)
    : rate_(sampleRate), latency_(latencyMicros), microsPerSample_(1e6 / sampleRate),
      bufferSampleMicros_(1e6 / sampleRate) {}

void AudioTimeline::measureRate(int64_t hostNow, int count) {
    const double nominal = 1e6 / rate_;
    const double x = static_cast<double>(rateSamples_);
    const double y = static_cast<double>(hostNow - rateFrom_);
    // A device filling its first buffers asks for several at once: the
    // measurement starts after such a burst.
    if (rateSamples_ == 0 || y < x * nominal * (1 - MAX_DRIFT)) {
        rateFrom_ = hostNow;
        rateSamples_ = 0;
        points_ = 0;
        meanX_ = meanY_ = varX_ = varY_ = covXY_ = 0;
    } else {
        // The slope of callback time over samples asked for, by least squares
        // with older callbacks weighing less and less: bursts and jitter
        // average out, a clock whose rate wanders is followed.
        ++points_;
        const double weight = std::max(1.0 / static_cast<double>(points_ + 1), RATE_WEIGHT);
        const double dx = x - meanX_, dy = y - meanY_;
        meanX_ += weight * dx;
        meanY_ += weight * dy;
        varX_ = (1 - weight) * (varX_ + weight * dx * dx);
        varY_ = (1 - weight) * (varY_ + weight * dy * dy);
        covXY_ = (1 - weight) * (covXY_ + weight * dx * dy);
        if (y >= RATE_SETTLED && varX_ > 0) {
            const double slope = covXY_ / varX_;
            // The slope's standard error, from the callbacks' scatter about the
            // line and how many of them count: a sound server's bursts leave the
            // first second's measurement off by a per cent or so.
            const double counted = std::min(static_cast<double>(points_), 2 / RATE_WEIGHT);
            const double scatter = std::max(0.0, varY_ - slope * covXY_);
            const double error = std::sqrt(scatter / (counted * varX_));
            // A pace that cannot yet be told from the nominal one is the nominal
            // one: a device that keeps its rate keeps its tones' lengths from the
            // start, and one far off is followed as soon as that shows.
            const double pace = std::fabs(slope - nominal) <= 10 * error ? nominal : slope;
            microsPerSample_ = std::clamp(pace, nominal * (1 - MAX_DRIFT), nominal * (1 + MAX_DRIFT));
        }
    }
    rateSamples_ += count;
}

double AudioTimeline::next(int64_t hostNow, int count, const ToneSynth* synth) {
    // Beyond this the stream has stalled or jumped: start again at the target.
    const double resync = 4.0 * static_cast<double>(latency_) + 50000.0;
    // Offsets smaller than this are callback jitter, not worth a jump.
    const double snap = 1000.0;
    const double target = static_cast<double>(hostNow - latency_);
    const double offset = target - next_;
    double slew = 0;
    if (!started_ || std::fabs(offset) > resync) {
        next_ = target;
        meanOffset_ = 0;
        slowOffset_ = 0;
        offsets_ = 0;
        slewing_ = false;
        started_ = true;
        microsPerSample_ = 1e6 / rate_;
        rateSamples_ = 0;
        measureRate(hostNow, count);
    } else {
        const double pace = microsPerSample_;
        measureRate(hostNow, count);
        const double bufferMicros = count * microsPerSample_;
        // Callbacks come with jitter and in bursts, so only the mean offset
        // counts: a quick mean until the slow one (the bursts' pattern
        // averaged out) has enough callbacks, the slow one from then on.
        ++offsets_;
        const double fresh = 1.0 / static_cast<double>(offsets_);
        meanOffset_ += (offset - meanOffset_) * std::max(fresh, 0.1);
        slowOffset_ += (offset - slowOffset_) * std::max(fresh, SLOW_WEIGHT);
        // Offsets from a burst, or from before the pace changed, say nothing
        // of where the callbacks now lie: both means start afresh with the next.
        if (points_ == 0 || std::fabs(microsPerSample_ - pace) > pace * 1e-3) offsets_ = 0;
        const bool settled = offsets_ >= SLOW_SETTLED;
        const double mean = settled ? slowOffset_ : meanOffset_;
        const double wanted = next_ + mean;
        if (std::fabs(mean) > snap && synth &&
            synth->silentBetween(std::min(next_, wanted), std::max(next_, wanted) + bufferMicros)) {
            // Nothing sounds here: the buffer can simply start where it should.
            next_ = wanted;
            meanOffset_ -= mean;
            slowOffset_ -= mean;
            slewing_ = false;
        } else {
            // Inside a tone the buffer keeps the device's measured pace, so
            // the tone keeps its length. Only once the slow mean offset passes
            // SLEW_FROM (the callbacks have moved for good, and no rest came)
            // is it taken in, down to `snap`, by stretching or squeezing
            // buffers by at most 0.5 %: no sample is skipped or played twice.
            // Callbacks that come later (a server that ran dry and played a
            // silence) leave more margin, not less: those wait for a rest longer.
            const double from = slowOffset_ > 0 ? LATE_SLEW_FROM : SLEW_FROM;
            if (std::fabs(slowOffset_) > from && settled) slewing_ = true;
            if (std::fabs(slowOffset_) < snap) slewing_ = false;
            const double limit = bufferMicros * 0.005;
            if (slewing_) slew = std::clamp(slowOffset_ * 0.05, -limit, limit);
            meanOffset_ -= slew;
            slowOffset_ -= slew;
        }
    }
    const double start = next_;
    // The host time a buffer covers is the device's own pace, measured over
    // many callbacks: a sound card whose clock runs fast or slow still plays
    // every tone whole and for its length on the host clock.
    bufferSampleMicros_ = microsPerSample_ + slew / count;
    next_ = start + count * bufferSampleMicros_;
    return start;
}

}  // namespace platform
