// SPDX-License-Identifier: GPL-3.0-or-later
// The program in a window: its host's part in the run sequence, and a
// timedemo shown in the window.
#include <cstdio>
#include <optional>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/replay_run.h"
#include "platform/hosts/replay_viewer.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/hosts/script.h"
#include "platform/hosts/settings.h"
#include "platform/hosts/window_host.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"

namespace platform {

namespace {

class WindowEdges : public RunEdges {
public:
    WindowEdges(WindowHost& host, bool scripted, ScriptText script)
        : host_(host), scripted_(scripted), script_(std::move(script)) {}

    // A replay played again from its start to a moment starts on the viewer's fast host.
    Host& host() override { return host_.viewer() ? host_.viewer()->startingHost() : host_; }
    // Once: a jump back plays the replay again from its start, while the script
    // goes on on the window's clock, as it does across the viewer's faster play.
    void start() override {
        if (scripted_) host_.setScript(std::move(script_));
        scripted_ = false;
    }
    // The ending screen stays until the player has read it.
    void finish(const ProgramEnd& end) override {
        if (end.reason != ProgramEnd::ByProgram) return;
        if (host_.viewer() && host_.viewer()->used())
            host_.showMessage("The replay has ended: a key closes the window");
        host_.holdFinalScreen();
    }
    void showError(const std::string& message) override { host_.holdErrorScreen(message); }

private:
    WindowHost& host_;
    bool scripted_;
    ScriptText script_;
};

// A timedemo in a window: the machine on the headless host's virtual clock, as
// fast as it goes, and the window shown the picture at most once a refresh of
// the real clock, looked at every millisecond of the virtual one.
class TimedemoHost : public HeadlessHost {
public:
    static constexpr int64_t LOOK_EVERY = 1000;

    TimedemoHost(std::string date, WindowHost& window) : HeadlessHost(std::move(date)), window_(window) {}

    void startLooking() {
        at(now() + LOOK_EVERY, [this] { look(); });
    }
    // The last picture, whatever the refresh: the run is over.
    void showFinal() {
        composeFrame(frame_);
        window_.showForTimedemo(&frame_);
    }

private:
    void look() {
        if (window_.now() - window_.lastPresentAt() >= window_.refreshInterval()) {
            const bool moved = display().shownVersion != shownVersion_;
            shownVersion_ = display().shownVersion;
            if (moved) composeFrame(frame_);
            if (!window_.showForTimedemo(moved ? &frame_ : nullptr)) throw ProgramEnd{0, ProgramEnd::WindowClosed};
        }
        startLooking();
    }

    WindowHost& window_;
    uint64_t shownVersion_ = UINT64_MAX;
    std::vector<uint32_t> frame_;
};

class TimedemoEdges : public RunEdges {
public:
    TimedemoEdges(TimedemoHost& host, WindowHost& window, ScriptText script, bool scripted)
        : host_(host), window_(window), script_(std::move(script)), scripted_(scripted) {}

    Host& host() override { return host_; }
    void start() override {
        if (scripted_) host_.setScript(std::move(script_));
        host_.startLooking();
    }
    void programEnded() override { host_.finishScript(); }
    // A measurement ends with its run: the final picture is shown, not held.
    void finish(const ProgramEnd&) override { host_.showFinal(); }
    void showError(const std::string& message) override { window_.holdErrorScreen(message); }

private:
    TimedemoHost& host_;
    WindowHost& window_;
    ScriptText script_;
    bool scripted_;
};

// The terminal has every line that could not be used; the window tells of the first, once.
void showSettingsReports(WindowHost& host, const std::vector<std::string>& reports) {
    if (reports.empty()) return;
    host.showMessage(reports.front());
    if (reports.size() > 1)
        host.showMessage(std::to_string(reports.size() - 1) + " more settings line" + (reports.size() > 2 ? "s" : "") +
                         " could not be used: see the terminal");
}

// The replay's own checks give the viewer its timeline (the file was read and
// checked already); its other events are not kept, so that the viewer costs
// little more than the text, as the playback does.
void startViewer(WindowHost& host, const Options& options) {
    std::string text, error;
    Replay replay;
    if (!readWhole(fromBase(options, options.replay), LONGEST_REPLAY, "replay", text, error) ||
        !checkReplay(text, replay, error))
        return;
    for (ReplayEvents checks(text, 1u << ReplayEvent::Check); const ReplayEvent* check = checks.peek(); checks.take())
        replay.events.push_back(*check);
    host.startViewer(replay, os::textOf(os::pathOf(options.replay).filename()));
}

}  // namespace

bool WindowHost::showForTimedemo(const std::vector<uint32_t>* frame) {
    if (frame) present(*frame);
    pumpEvents(false);
    return !closed_;
}

int runWindow(const Options& given, const std::function<void()>& program) {
    Options options = given;
    std::vector<std::string> settingsReports;
    if (!resolveSettings(options, &settingsReports)) return 2;
    ScriptText script;
    if (!options.script.empty() && !loadScript(options, script)) return 2;
    // A timedemo's clock is virtual, as in the headless host: its tone waits poll as that one's do.
    std::optional<ReplayRun> run;
    run.emplace(options, "window", !options.timedemo);
    if (!run->load()) return 2;
    // A recorded run sees one date from start to end; a playback the recorded one.
    if (!options.record.empty() && options.date.empty()) options.date = localToday();
    options.date = run->date(options.date);

    WindowHost host(options);
    if (!host.ok()) {
        std::fprintf(stderr, "puffy_world: %s\n", host.error().c_str());
        return 1;
    }
    if (options.timedemo) {
        TimedemoHost timed(options.date, host);
        timed.keepTones(false);
        TimedemoEdges edges(timed, host, std::move(script), !options.script.empty());
        return runSequence(edges, &*run, program).status;
    }
    // A player's first run leaves the file to edit; a scripted run (a test, a
    // demo), a replay and a run on another settings file leave the data folder as it was.
    if (options.settingsFile.empty() && options.script.empty() && options.replay.empty()) writeDefaultSettingsFile();
    // The same runs keep what the player changes, in the file they read.
    if (options.script.empty() && options.replay.empty()) {
        std::error_code ec;
        const std::string file = options.settingsFile.empty() ? std::string(SETTINGS_FILE_NAME)
                                                              : fromBase(options, options.settingsFile);
        host.keepSettingsIn(os::textOf(std::filesystem::absolute(os::pathOf(file), ec)));
    }
    showSettingsReports(host, settingsReports);
    if (!options.replay.empty()) startViewer(host, options);
    WindowEdges edges(host, !options.script.empty(), std::move(script));
    int status = 0;
    for (;;) {
        try {
            status = runSequence(edges, &*run, program).status;
            break;
        } catch (const ReplayRestart& again) {
            // A jump back: the replay again from its start, in a fresh folder of its own.
            host.viewer()->restart(again);
            run.reset();
            run.emplace(options, "window", true);
            if (!run->load()) return 2;
        }
    }
    host.keepWindowPlace();
    return status;
}

}  // namespace platform
