// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The headless host: a virtual clock that moves only by tones, delay-loop
// passes and inkey calls; input from a script or from a test; pictures as PNG,
// text as UTF-8 and sound as WAV. The same input gives the same run, byte for byte.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/script_player.h"
#include "platform/hosts/wav_file.h"

namespace platform {

struct ToneRecord {
    int frequency = 0;  // 0 = silence (the rest of a staccato note)
    int64_t start = 0;
    int64_t end = 0;
};

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(std::string date = "2026-01-01");
    ~HeadlessHost() override;
    // One host serves a run: the machine holds its address.
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    int64_t now() override;
    void pace(int64_t micros) override;
    void sleepUntil(int64_t when) override;
    void scheduleTone(int frequency, int64_t start, int64_t end) override;
    void poll() override;
    int64_t pollQuietUntil() override;
    std::string today() override;

    // Runs the script's commands as they fall due; once the last has run the
    // program ends (ProgramEnd with status 0).
    void setScript(std::vector<ScriptCommand> commands);
    void setScript(ScriptText script);
    // After the program ended by itself: the script's remaining shot and text
    // commands, carried out on the final screen.
    void finishScript();

    // In-process use by tests. Actions run at the first poll point at which the
    // clock has reached `when` (microseconds): earliest first, equal times in
    // the order they were added.
    void at(int64_t when, std::function<void()> action);
    void pressAt(int64_t when, const std::string& keyName);  // a key name as in scripts
    void endAt(int64_t when);                                // ProgramEnd{0} then

    // Every tone scheduled, for tests. A run of the program keeps none
    // (keepTones(false)): its memory must not grow with the length of the run.
    const std::vector<ToneRecord>& tones() const { return tones_; }
    void keepTones(bool keep) { keepTones_ = keep; }
    // The kept tones as a mono 16-bit 48 kHz WAV on the virtual timeline
    // (square waves; it ends where the last sound ends, or where the run ended if
    // that came first).
    void writeWav(const std::string& path) const;
    // The same WAV written while the run goes, from the tones scheduled after
    // this call: finishWav completes it at the end of the run, dropWav (after
    // an error) leaves no file.
    void streamWav(const std::string& path);
    void finishWav();
    void dropWav();

private:
    struct Timed {
        int64_t when;
        uint64_t order;
        std::function<void()> action;
    };
    void runDue();
    void runScriptDue();
    void updateNextDue();

    std::string date_;
    std::vector<Timed> timed_;
    uint64_t nextOrder_ = 0;
    bool inPoll_ = false;
    int64_t nextDue_ = INT64_MAX;  // the earliest time an action or a script command falls due
    ScriptPlayer script_;
    std::vector<ToneRecord> tones_;
    bool keepTones_ = true;
    std::unique_ptr<WavFile> wav_;
};

}  // namespace platform
