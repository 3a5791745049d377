// SPDX-License-Identifier: GPL-3.0-or-later
// The headless run's WAV, written as it goes.
#include "platform/hosts/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

namespace {

constexpr int WAV_RATE = 48000;  // 120 samples to a 2.5 ms unit: tone edges fall on whole samples
constexpr int WAV_AMPLITUDE = 8000;
constexpr std::size_t BUFFER_BYTES = 65536;
// The format counts its bytes in 32 bits; past that the header would lie.
constexpr int64_t MOST_SAMPLES = (int64_t{UINT32_MAX} - 36) / 2;

int64_t sampleAt(int64_t micros) { return micros * WAV_RATE / 1000000; }

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string header(uint32_t dataBytes) {
    std::string out;
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, WAV_RATE);
    put32(out, WAV_RATE * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    return out;
}

}  // namespace

WavFile::~WavFile() {
    if (file_) std::fclose(file_);
}

void WavFile::open(const std::string& path) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) fail("cannot write " + shownInput(path) + ": " + std::strerror(errno));
    buffer_ = header(0);  // the sizes come at the end
    buffer_.reserve(BUFFER_BYTES + 2);
}

void WavFile::add(int frequency, int64_t start, int64_t end, int64_t now) {
    lastEnd_ = std::max(lastEnd_, sampleAt(end));
    if (frequency > 0) sounding_.push_back(Tone{frequency, sampleAt(start), sampleAt(end)});
    // Before now and before the last end, every sample is settled: the file
    // reaches at least that far, and no later tone starts earlier.
    writeUpTo(std::min(sampleAt(now), lastEnd_), false);
}

void WavFile::writeUpTo(int64_t limit, bool final) {
    limit = std::min(limit, MOST_SAMPLES);
    while (!sounding_.empty()) {
        const Tone& t = sounding_.front();
        if (t.first >= limit) {
            if (!final) break;
            sounding_.pop_front();  // queued past the end: it never sounded
            continue;
        }
        const int64_t first = std::max(t.first, written_), last = std::min(t.end, limit);
        while (written_ < first) putSample(0);
        for (; written_ < last;) {
            // Square wave: the half period counted from the tone's own start.
            const int64_t half = (written_ - t.first) * 2 * t.frequency / WAV_RATE;
            putSample(static_cast<int16_t>(half % 2 == 0 ? WAV_AMPLITUDE : -WAV_AMPLITUDE));
        }
        if (t.end > limit) break;  // the rest of it comes with a later call
        sounding_.pop_front();
    }
    while (written_ < limit) putSample(0);
}

void WavFile::putSample(int16_t value) {
    put16(buffer_, static_cast<uint16_t>(value));
    ++written_;
    if (buffer_.size() >= BUFFER_BYTES) flush();
}

void WavFile::flush() {
    if (ok_ && !buffer_.empty()) ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
    buffer_.clear();
}

void WavFile::finish(int64_t runEnd) {
    if (!file_) return;
    const int64_t total = std::min(lastEnd_, sampleAt(runEnd));
    if (total > MOST_SAMPLES) {
        drop();
        fail("cannot write " + shownInput(path_) + ": too much sound for a WAV file");
    }
    writeUpTo(total, true);
    flush();
    const std::string sizes = header(static_cast<uint32_t>(total * 2));
    ok_ = ok_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
          std::fwrite(sizes.data(), 1, sizes.size(), file_) == sizes.size();
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    if (!ok_) {
        std::remove(path_.c_str());
        fail("cannot write " + shownInput(path_));
    }
}

void WavFile::drop() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(path_.c_str());
    sounding_.clear();
}

}  // namespace platform
