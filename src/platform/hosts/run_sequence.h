// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the program, the same steps on the three hosts: install the host,
// reset the machine, run the program, and end the run in one way whichever
// way the program ended (by itself, its script, the window, an error).
#include <functional>
#include <string>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace platform {

// The machine runs on `host` for this object's life, on every way out.
class InstalledHost {
public:
    explicit InstalledHost(Host& host) { setHost(&host); }
    ~InstalledHost() { setHost(nullptr); }
    InstalledHost(const InstalledHost&) = delete;
    InstalledHost& operator=(const InstalledHost&) = delete;
};

// What a run writes at its end on any host that keeps files: the replay
// recorded or checked, the final shot and text (ReplayRun).
class RunRecord {
public:
    virtual ~RunRecord() = default;
    // After the machine's reset, before the program.
    virtual void begin() = 0;
    // Once the program has ended as `how` (endHow, or "error"): the exit status.
    virtual int finish(const std::string& how, int status) = 0;
};

// A host's own part in a run, at the edges of the steps every host shares.
// Each hook defaults to nothing.
class RunEdges {
public:
    virtual ~RunEdges() = default;
    virtual Host& host() = 0;

    // Before the machine is reset: outputs of the host's own that the run
    // streams into (the sound file).
    virtual void open() {}
    // After the record has begun, just before the program: its input (the script).
    virtual void start() {}
    // The program has ended and its file is closed: what the script left for
    // the final screen.
    virtual void programEnded() {}
    // After the record is written: the host's own outputs completed, the final screen shown or held.
    virtual void finish(const ProgramEnd& /*end*/) {}
    // An error stopped the run: the host's own outputs in progress leave no file.
    virtual void abandon() {}
    // One error, for the player to read; by default on stderr.
    virtual void report(const std::string& message);
    // After the error is reported and the record written: the error screen.
    virtual void showError(const std::string& /*message*/) {}
};

struct RunOutcome {
    int status = 0;       // 0, the ending's own status, or 1 after an error
    std::string failure;  // the error that stopped the program, if one did
};

// Runs `program` on the edges' host with `record` (or none). A program that
// returns has ended by itself, as one that throws ProgramEnd{0, ByProgram}.
RunOutcome runSequence(RunEdges& edges, RunRecord* record, const std::function<void()>& program);

// How a program ended, as a replay names it: program, script or closed.
std::string endHow(ProgramEnd::Reason reason);

}  // namespace platform
