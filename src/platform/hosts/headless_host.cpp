// The headless host: virtual time, scripted or test-driven input, files out.
#include "platform/hosts/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/events.h"
#include "platform/program_exit.h"

namespace platform {

namespace {

constexpr int WAV_RATE = 48000;  // 120 samples to a 2.5 ms unit: tone edges fall on whole samples
constexpr int WAV_AMPLITUDE = 8000;

struct PollGuard {
    bool& flag;
    explicit PollGuard(bool& f) : flag(f) { flag = true; }
    ~PollGuard() { flag = false; }
};

int64_t sampleAt(int64_t micros) { return micros * WAV_RATE / 1000000; }

void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

HeadlessHost::HeadlessHost(std::string date) : date_(std::move(date)) {}

int64_t HeadlessHost::now() { return clock_; }

void HeadlessHost::pace(int64_t micros) { clock_ += micros; }

void HeadlessHost::sleepUntil(int64_t when) { clock_ = std::max(clock_, when); }

void HeadlessHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    tones_.push_back(ToneRecord{frequency, start, end});
}

void HeadlessHost::poll() {
    // Most poll points are passes of a delay loop with nothing due.
    if (clock_ < nextDue_ || inPoll_) return;
    PollGuard guard(inPoll_);
    runDue();
    runScriptDue();
    updateNextDue();
}

void HeadlessHost::updateNextDue() {
    int64_t due = INT64_MAX;
    for (const Timed& t : timed_) due = std::min(due, t.when);
    // Once the last command has run, the next poll ends the program.
    if (scriptActive_) due = std::min(due, scriptNext_ < script_.size() ? scriptDue_[scriptNext_] : clock_);
    nextDue_ = due;
}

std::string HeadlessHost::today() { return date_; }

void HeadlessHost::runDue() {
    for (;;) {
        // The earliest due action first; among equals, the one added first.
        auto next = timed_.end();
        for (auto it = timed_.begin(); it != timed_.end(); ++it) {
            if (it->when > clock_) continue;
            if (next == timed_.end() || it->when < next->when || (it->when == next->when && it->order < next->order))
                next = it;
        }
        if (next == timed_.end()) return;
        std::function<void()> action = std::move(next->action);
        timed_.erase(next);
        action();
    }
}

void HeadlessHost::runScriptDue() {
    if (!scriptActive_) return;
    while (scriptNext_ < script_.size() && scriptDue_[scriptNext_] <= clock_) {
        const ScriptCommand& command = script_[scriptNext_++];
        if (command.kind == ScriptCommand::Press)
            for (const KeyPress& key : command.keys) hostPress(key);
        writeScriptOutput(command);
    }
    if (scriptNext_ == script_.size()) {
        scriptActive_ = false;
        throw ProgramEnd{0, ProgramEnd::ScriptDone};
    }
}

void HeadlessHost::setScript(std::vector<ScriptCommand> commands) {
    script_ = std::move(commands);
    scriptDue_.clear();
    int64_t due = clock_;
    for (const ScriptCommand& command : script_) {
        if (command.kind == ScriptCommand::Wait) due += command.micros;
        scriptDue_.push_back(due);
    }
    scriptNext_ = 0;
    scriptActive_ = true;
    updateNextDue();
}

void HeadlessHost::finishScript() {
    scriptActive_ = false;
    updateNextDue();
    while (scriptNext_ < script_.size()) writeScriptOutput(script_[scriptNext_++]);
}

void HeadlessHost::at(int64_t when, std::function<void()> action) {
    timed_.push_back(Timed{when, nextOrder_++, std::move(action)});
    nextDue_ = std::min(nextDue_, when);
}

void HeadlessHost::pressAt(int64_t when, const std::string& keyName) {
    KeyPress press;
    if (!keyPressForName(keyName, press)) fail("unknown key name " + quotedInput(keyName));
    at(when, [press] { hostPress(press); });
}

void HeadlessHost::endAt(int64_t when) {
    at(when, [] { throw ProgramEnd{0, ProgramEnd::ScriptDone}; });
}

void HeadlessHost::writeWav(const std::string& path) const {
    // Tones follow one another on the queue, so they come sorted by start;
    // the samples are made as they are written, a long run needs no big buffer.
    // What was still queued when the run ended never sounded.
    const int64_t runEnd = sampleAt(clock_);
    int64_t total = 0;
    for (const ToneRecord& t : tones_) total = std::max(total, std::min(sampleAt(t.end), runEnd));
    // The format counts its bytes in 32 bits; past that the header would lie.
    if (total * 2 + 36 > int64_t{UINT32_MAX}) fail("cannot write " + path + ": too much sound for a WAV file");
    uint32_t dataBytes = static_cast<uint32_t>(total * 2);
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

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path + ": " + std::strerror(errno));
    bool ok = true;
    auto flush = [&](bool always) {
        if (ok && (always || out.size() >= 65536)) {
            ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
            out.clear();
        }
    };
    int64_t written = 0;
    for (const ToneRecord& t : tones_) {
        if (t.frequency <= 0 || sampleAt(t.start) >= total) continue;
        int64_t first = std::max(sampleAt(t.start), written), last = std::min(sampleAt(t.end), total);
        for (; written < first; ++written, flush(false)) put16(out, 0);
        for (int64_t i = first; i < last; ++i, ++written, flush(false)) {
            // Square wave: the half period counted from the tone's own start.
            int64_t half = (i - sampleAt(t.start)) * 2 * t.frequency / WAV_RATE;
            put16(out, static_cast<uint16_t>(half % 2 == 0 ? WAV_AMPLITUDE : -WAV_AMPLITUDE));
        }
    }
    for (; written < total; ++written, flush(false)) put16(out, 0);
    flush(true);
    ok = std::fclose(f) == 0 && ok;
    if (!ok) fail("cannot write " + path);
}

}  // namespace platform
