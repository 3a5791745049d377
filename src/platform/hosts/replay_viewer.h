// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The replay viewer of the window host: while a replay plays in a window, the
// machine's keys (as the player binds them) pause it and go on, step one
// picture, play it at 2x, 4x or as fast as it goes, and jump to any moment
// forward or back; a bar shows where it is. The replay brings its own input,
// so the machine's clock only paces it: faster play swaps in a host on a
// virtual clock for as long as it lasts, and a jump back plays the replay
// again from its start at full speed, unseen and unheard, up to the moment.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/hosts/settings.h"
#include "platform/replay_format.h"

namespace platform {

class WindowHost;

// Where a replay is, in the milliseconds of the recording's clock, from its
// own records: the picture checks tag poll points with the time, about once a
// second; in between the time goes evenly.
class ReplayTimeline {
public:
    explicit ReplayTimeline(const Replay& replay);
    int64_t length() const { return length_; }
    uint64_t lastPoll() const { return lastPoll_; }
    int64_t millisAt(uint64_t poll) const;
    // The first poll point at or after `millis` (the last one for a time past the end).
    uint64_t pollAt(int64_t millis) const;

private:
    std::vector<std::pair<uint64_t, int64_t>> marks_;  // poll point, milliseconds, both rising
    int64_t length_ = 0;
    uint64_t lastPoll_ = 0;
};

// "1:05" for 65 000 ms; "1:02:03" past an hour.
std::string clockText(int64_t millis);

// Thrown from a host's call to play the replay again from its start, up to `target`.
struct ReplayRestart {
    uint64_t target = 0;
    bool pauseAfter = false;
};

class ReplayViewer {
public:
    // The speeds, slowest first; 0 is as fast as it goes.
    static constexpr int SPEEDS[] = {1, 2, 4, 0};
    static constexpr int64_t JUMP_MILLIS = 10000;
    static constexpr int64_t BAR_SHOWN_FOR = 3000000;
    // A step ends at the next picture, or after this much of the replay's time.
    static constexpr int64_t LONGEST_STEP = 1000000;

    ReplayViewer(WindowHost& window, const Replay& replay);
    ReplayViewer(const ReplayViewer&) = delete;
    ReplayViewer& operator=(const ReplayViewer&) = delete;

    // The host a run of the replay starts on: the window's, or the fast one when
    // a jump back plays it from its start.
    Host& startingHost();
    // The run is played again from its start, up to `restart.target`.
    void restart(const ReplayRestart& restart);

    // A binding pressed while the replay plays: true when the host's wait should
    // end at once for the change to take effect.
    bool key(Binding binding);
    // A binding pressed while paused (the menu put away): true when the pause ends.
    bool pausedKey(Binding binding);
    // A click at (x, y) of the 640 x 400 picture: on the bar, a jump there.
    bool click(int x, int y);
    // After a pause has ended: carries out what was asked during it.
    void afterPause();
    // The pause key during a jump that was to arrive paused: it arrives playing
    // instead, and there is no pause now. False when the key should pause.
    bool takePauseKey();
    // At each poll point of the fast host.
    void fastPoll();

    // The bar over the bottom of the picture, and whether it shows at `now` (steady clock).
    bool barShown(int64_t now) const;
    void drawBar(std::vector<uint32_t>& frame, int64_t now) const;
    // True once each time what the bar shows has changed.
    bool barChanged(int64_t now);

    int speed() const { return SPEEDS[speed_]; }
    // Whether the player has used the viewer at all (a replay left alone looks as it always did).
    bool used() const { return used_; }
    bool seeking() const { return seekTarget_.has_value(); }
    const ReplayTimeline& timeline() const { return timeline_; }

private:
    // The host on a virtual clock for faster play, steps and jumps.
    class FastHost : public Host {
    public:
        explicit FastHost(ReplayViewer& viewer) : viewer_(viewer) {}
        int64_t now() override { return clock_; }
        void pace(int64_t micros) override;
        void sleepUntil(int64_t when) override;
        void scheduleTone(int, int64_t, int64_t) override {}
        void poll() override { viewer_.fastPoll(); }
        std::string today() override;
        // From now on `speed` times real time (0: as fast as it goes), from `clock`.
        void anchor(int64_t clock, int speed);
        int64_t clock_ = 0;

    private:
        // Holds the clock to its speed, taking the window's events meanwhile.
        void throttle();
        ReplayViewer& viewer_;
        int speed_ = 0;
        int64_t realFrom_ = 0, clockFrom_ = 0;
    };

    // Puts the host for the present state in place: the window's at the
    // replay's own pace, else the fast one, with the sound paused.
    void settle();
    // Jumps to `millis`; `pauseAfter`: paused again on arrival.
    void jump(int64_t millis, bool pauseAfter);
    void showBar();
    std::string barText() const;
    void step();

    WindowHost& window_;
    ReplayTimeline timeline_;
    FastHost fast_{*this};
    int speed_ = 0;  // index into SPEEDS
    std::optional<uint64_t> seekTarget_;
    bool pauseAfterSeek_ = false;
    bool stepping_ = false;
    uint64_t stepFromVersion_ = 0;
    int64_t stepUntil_ = 0;
    std::optional<ReplayRestart> restartAsked_;
    bool used_ = false;
    int64_t barUntil_ = 0;
    std::string barShownText_;
    int64_t lastPump_ = 0, lastShown_ = 0;
    uint64_t shownVersion_ = 0;
};

}  // namespace platform
