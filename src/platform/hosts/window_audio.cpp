#include "platform/hosts/window_audio.h"

#include <algorithm>
#include <cmath>

namespace platform {

ToneSynth::ToneSynth(int sampleRate, int16_t amplitude) : rate_(sampleRate), amplitude_(amplitude) {}

void ToneSynth::schedule(int frequency, int64_t start, int64_t end) {
    if (end <= start) return;
    std::lock_guard<std::mutex> lock(mutex_);
    tones_.push_back({frequency, start, end});
}

std::size_t ToneSynth::queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tones_.size();
}

bool ToneSynth::silentBetween(double from, double to) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Tone& tone : tones_)
        if (tone.frequency > 0 && static_cast<double>(tone.start) < to && static_cast<double>(tone.end) > from)
            return false;
    return true;
}

void ToneSynth::render(int16_t* out, int count, double start) {
    const double microsPerSample = 1e6 / rate_;
    const int16_t amplitude = amplitude_.load();
    std::lock_guard<std::mutex> lock(mutex_);
    for (int k = 0; k < count; ++k) {
        const double t = start + k * microsPerSample;
        while (!tones_.empty() && static_cast<double>(tones_.front().end) <= t) tones_.pop_front();
        int16_t value = 0;
        if (!tones_.empty()) {
            const Tone& tone = tones_.front();
            if (static_cast<double>(tone.start) <= t && tone.frequency > 0) {
                if (soundingStart_ != tone.start) {
                    soundingStart_ = tone.start;
                    phase_ = 0;
                }
                value = phase_ < 0.5 ? amplitude : static_cast<int16_t>(-amplitude);
                phase_ += static_cast<double>(tone.frequency) / rate_;
                phase_ -= std::floor(phase_);
            }
        }
        out[k] = value;
    }
}

AudioTimeline::AudioTimeline(int sampleRate, int64_t latencyMicros) : rate_(sampleRate), latency_(latencyMicros) {}

double AudioTimeline::next(int64_t hostNow, int count, const ToneSynth* synth) {
    const double bufferMicros = count * 1e6 / rate_;
    // Beyond this the stream has stalled or jumped: start again at the target.
    const double resync = 4.0 * static_cast<double>(latency_) + 50000.0;
    // Offsets smaller than this are callback jitter, not worth a jump.
    const double snap = 1000.0;
    const double target = static_cast<double>(hostNow - latency_);
    const double offset = target - next_;
    if (!started_ || std::fabs(offset) > resync) {
        next_ = target;
        meanOffset_ = 0;
        started_ = true;
    } else {
        // Callbacks come with jitter and in bursts, so only the mean offset counts.
        meanOffset_ += (offset - meanOffset_) * 0.1;
        const double wanted = next_ + meanOffset_;
        if (std::fabs(meanOffset_) > snap && synth &&
            synth->silentBetween(std::min(next_, wanted), std::max(next_, wanted) + bufferMicros)) {
            // Nothing sounds here: the buffer can simply start where it should.
            next_ = wanted;
            meanOffset_ = 0;
        } else {
            // Inside a tone, slewing by at most 0.5 %: far more than any sound
            // card drifts, far less than a tone's length would show.
            const double limit = bufferMicros * 0.005;
            const double step = std::clamp(meanOffset_ * 0.05, -limit, limit);
            next_ += step;
            meanOffset_ -= step;
        }
    }
    const double start = next_;
    next_ += bufferMicros;
    return start;
}

}  // namespace platform
