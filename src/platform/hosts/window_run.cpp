// The program in a window: its host's part in the run sequence.
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/hosts/replay_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"
#include "platform/hosts/window_host.h"

namespace platform {

namespace {

class WindowEdges : public RunEdges {
public:
    WindowEdges(WindowHost& host, bool scripted, ScriptText script)
        : host_(host), scripted_(scripted), script_(std::move(script)) {}

    Host& host() override { return host_; }
    void start() override {
        if (scripted_) host_.setScript(std::move(script_));
    }
    // The ending screen stays until the player has read it.
    void finish(const ProgramEnd& end) override {
        if (end.reason == ProgramEnd::ByProgram) host_.holdFinalScreen();
    }
    void showError(const std::string& message) override { host_.holdErrorScreen(message); }

private:
    WindowHost& host_;
    bool scripted_;
    ScriptText script_;
};

}  // namespace

int runWindow(const Options& given, const std::function<void()>& program) {
    Options options = given;
    if (!resolveSettings(options)) return 2;
    ScriptText script;
    if (!options.script.empty() && !loadScript(options, script)) return 2;
    ReplayRun run(options, "window", true);
    if (!run.load()) return 2;
    // A recorded run sees one date from start to end; a playback the recorded one.
    if (!options.record.empty() && options.date.empty()) options.date = localToday();
    options.date = run.date(options.date);

    WindowHost host(options);
    if (!host.ok()) {
        std::fprintf(stderr, "puffy_world: %s\n", host.error().c_str());
        return 1;
    }
    // A player's first run leaves the file to edit; a scripted run (a test, a
    // demo), a replay and a run on another settings file leave the data folder as it was.
    if (options.settingsFile.empty() && options.script.empty() && options.replay.empty()) writeDefaultSettingsFile();
    WindowEdges edges(host, !options.script.empty(), std::move(script));
    return runSequence(edges, &run, program).status;
}

}  // namespace platform
