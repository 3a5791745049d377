// SPDX-License-Identifier: GPL-3.0-or-later
// --replay FILE --info: what a replay holds, told without showing it. The
// file's own lines give its host, clock, date and ending; a headless run of it
// on a virtual clock, writing and sounding nothing, gives its length and lets
// the program's watch count what it played.
#include <cstdio>
#include <string>

#include "platform/events.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/replay_run.h"
#include "platform/hosts/run.h"
#include "platform/hosts/run_sequence.h"
#include "platform/quoted_input.h"

namespace platform {

namespace {

// A headless host whose poll runs at every poll point, for the watch: the
// machine is the same, only the host is asked more often.
class WatchedHost : public HeadlessHost {
public:
    WatchedHost(std::string date, const ProgramWatch& watch) : HeadlessHost(std::move(date)), watch_(watch) {
        pollFree = false;
        quietBefore = INT64_MIN;
    }
    void poll() override {
        if (watch_.atPoll) watch_.atPoll();
        HeadlessHost::poll();
    }
    int64_t pollQuietUntil() override { return INT64_MIN; }

private:
    const ProgramWatch& watch_;
};

class InfoEdges : public RunEdges {
public:
    explicit InfoEdges(Host& host) : host_(host) {}
    Host& host() override { return host_; }

private:
    Host& host_;
};

const char* endedBy(const std::string& how) {
    if (how == "program") return "the program (its closing screen)";
    if (how == "script") return "the end of its script";
    if (how == "closed") return "the window, closed";
    return "an error";
}

// "5:12.4"
std::string minutes(int64_t micros) {
    const int64_t tenths = (micros + 50000) / 100000;
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%04.1f", static_cast<long long>(tenths / 600),
                  static_cast<double>(tenths % 600) / 10);
    return text;
}

}  // namespace

int runReplayInfo(const Options& options, const std::function<void()>& program, const ProgramWatch& watch) {
    ReplayRun run(options, "headless", false);
    if (!run.load()) return 2;
    const Replay& replay = run.recording();
    std::printf("replay: %s\nhost: %s (%s clock)\ndate: %s\nended by: %s\n", shownInput(options.replay).c_str(),
                replay.host.c_str(), replay.realClock ? "real" : "virtual", replay.date.c_str(),
                endedBy(replay.end.how));
    std::fflush(stdout);

    WatchedHost host(replay.date, watch);
    host.keepTones(false);
    InfoEdges edges(host);
    const int status = runSequence(edges, &run, program).status;
    if (status != 0) return status;
    std::printf("length: %s (%.1f s, %llu poll points)\n", minutes(host.virtualClock).c_str(),
                static_cast<double>(host.virtualClock) / 1e6, static_cast<unsigned long long>(pollPoint()));
    if (watch.report) std::fputs(watch.report().c_str(), stdout);
    return 0;
}

}  // namespace platform
