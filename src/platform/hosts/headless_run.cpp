// SPDX-License-Identifier: GPL-3.0-or-later
// The headless way of running the program: its host's part in the run sequence.
#include <utility>
#include <vector>

#include "platform/hosts/headless_host.h"
#include "platform/hosts/replay_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"

namespace platform {

namespace {

class HeadlessEdges : public RunEdges {
public:
    HeadlessEdges(HeadlessHost& host, const Options& options, const ReplayRun& run, ScriptText script)
        : host_(host), options_(options), run_(run), script_(std::move(script)) {}

    Host& host() override { return host_; }
    // Opened first: a sound file that cannot be written stops the run before anything is recorded.
    void open() override {
        if (!options_.audioOut.empty()) host_.streamWav(fromBase(options_, options_.audioOut));
    }
    // A playback brings its own keys; a script with it only takes shots and texts.
    void start() override {
        if (!run_.playing() || !options_.script.empty()) host_.setScript(std::move(script_));
    }
    void programEnded() override { host_.finishScript(); }
    void finish(const ProgramEnd&) override { host_.finishWav(); }
    void abandon() override { host_.dropWav(); }

private:
    HeadlessHost& host_;
    const Options& options_;
    const ReplayRun& run_;
    ScriptText script_;
};

}  // namespace

int runHeadless(const Options& given, const std::function<void()>& program) {
    // Read for its reports only: nothing the headless host has depends on a setting.
    Options options = given;
    if (!resolveSettings(options)) return 2;
    ScriptText script;
    if (!options.script.empty() && !loadScript(options, script)) return 2;
    ReplayRun run(options, "headless", false);
    if (!run.load()) return 2;

    HeadlessHost host(run.date(options.date.empty() ? localToday() : options.date));
    host.keepTones(false);
    HeadlessEdges edges(host, options, run, std::move(script));
    return runSequence(edges, &run, program).status;
}

}  // namespace platform
