// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hosts' side of --record, --replay, --timedemo, --final-shot and
// --final-text: the replay file, the data files it carries, and what is
// written when the program ends.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/replay_format.h"

namespace platform {

class ReplayRun : public RunRecord {
public:
    // `hostName` goes into a recording; `realClock`: the host's tone waits
    // poll as often as real time allows (the window's), not as a virtual clock's do.
    ReplayRun(const Options& options, std::string hostName, bool realClock)
        : options_(options), hostName_(std::move(hostName)), realClock_(realClock) {}
    ~ReplayRun() override;
    ReplayRun(const ReplayRun&) = delete;
    ReplayRun& operator=(const ReplayRun&) = delete;

    // Reads and checks --replay's file before anything runs; false after saying why (status 2).
    bool load();
    bool playing() const { return !options_.replay.empty(); }
    // The replay read by load(), as its file has it.
    const Replay& recording() const { return replay_; }
    // The date the run must see: the recorded one in a playback.
    std::string date(const std::string& otherwise) const;

    // Just after resetMachine, in the data folder: a recording takes the data
    // files as they are; a playback writes the ones it carries into a fresh
    // temporary folder (removed on every way out, a signal too) or the
    // --data-dir folder (each saved whole, nothing else touched), and runs there.
    void begin() override;
    // Once the program has ended as `how`: the final shot and text, the
    // replay written or the playback checked, the timedemo line. The status.
    int finish(const std::string& how, int status) override;

private:
    Options options_;
    std::string hostName_;
    bool realClock_;
    Replay replay_;     // a playback's header and end, or a recording's header
    std::string text_;  // a playback's text, whose events are read as they come due
    std::string tempDir_;
    std::unique_ptr<os::RemovedOnSignal> removedOnSignal_;
    bool begun_ = false;
    int64_t started_ = 0;  // the system's steady clock at the start, for --timedemo
};

}  // namespace platform
