// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a run, written once for the three hosts.
#include "platform/hosts/run_sequence.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/machine.h"
#include "platform/record_file.h"

namespace platform {

namespace {

// However the program ended, a save in progress never replaces the old file,
// and no file stays open after it.
void closeProgramFile() {
    abandonOutput();
    closeFile();
}

// The end of a run that an error stopped. The record is written then too
// (unless it was already), so an error still gets its final shot.
void endAfterError(RunEdges& edges, RunRecord* record, bool recorded, const std::string& message) {
    closeProgramFile();
    edges.abandon();
    edges.report(message);
    if (record && !recorded) {
        try {
            record->finish("error", 1);
        } catch (const ProgramError& error) {
            edges.report(error.message);
        }
    }
    try {
        edges.showError(message);
    } catch (const ProgramError& error) {
        edges.report(error.message);
    }
}

}  // namespace

void RunEdges::report(const std::string& message) { std::fprintf(stderr, "puffy_world: error: %s\n", message.c_str()); }

RunOutcome runSequence(RunEdges& edges, RunRecord* record, const std::function<void()>& program) {
    InstalledHost installed(edges.host());
    RunOutcome outcome;
    bool failed = false;
    bool recorded = false;  // the record is finished once, whichever way the run ends
    try {
        ProgramEnd end;
        try {
            edges.open();
            resetMachine();
            if (record) record->begin();
            edges.start();
            program();
        } catch (const ProgramEnd& ended) {
            end = ended;
        }
        outcome.status = end.status;
        closeProgramFile();
        edges.programEnded();
        recorded = true;
        if (record) outcome.status = record->finish(endHow(end.reason), outcome.status);
        edges.finish(end);
    } catch (const ProgramError& error) {
        failed = true;
        outcome.failure = error.message;
    } catch (const std::bad_alloc&) {
        failed = true;
        outcome.failure = "out of memory";
    } catch (const std::exception& error) {
        failed = true;
        outcome.failure = error.what();
    }
    if (failed) {
        outcome.status = 1;
        endAfterError(edges, record, recorded, outcome.failure);
    }
    return outcome;
}

std::string endHow(ProgramEnd::Reason reason) {
    switch (reason) {
    case ProgramEnd::ByProgram:
        return "program";
    case ProgramEnd::WindowClosed:
        return "closed";
    default:
        return "script";
    }
}

}  // namespace platform
