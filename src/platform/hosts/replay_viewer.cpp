// SPDX-License-Identifier: GPL-3.0-or-later
// The window's replay viewer: the replay's timeline, its speeds, steps and
// jumps, the host on a virtual clock that carries the faster ones, and the bar.
#include "platform/hosts/replay_viewer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/host_screen.h"
#include "platform/hosts/window_host.h"
#include "platform/machine.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"

namespace platform {

namespace {

// The fast host looks at the window this often (real time), and shows a picture at most once a refresh.
constexpr int64_t FAST_PUMP_INTERVAL = 4000;
// A checked picture past the last check: the recording ends within a second of it.
constexpr int64_t MOST_AFTER_LAST_CHECK = 1000;
// The bar, in dots of the picture.
constexpr int BAR_TOP = SCREEN_HEIGHT - 22, BAR_LEFT = 232, BAR_RIGHT = SCREEN_WIDTH - 8;
constexpr int CYAN = 3, WHITE = 7, GREEN = 2, BLUE = 1;

}  // namespace

// The timeline is a list of (poll point, milliseconds) marks from (0, 0) to the end of the run.
// millisAt and pollAt draw straight lines between neighbouring marks, so both columns must be
// sorted.
ReplayTimeline::ReplayTimeline(const Replay& replay) {
    marks_.emplace_back(0, 0);
    // A check is taken only if its poll point is past the last mark's and its time does not go
    // back; others are dropped. The strict rise in poll points keeps millisAt from dividing by
    // zero. Equal times are let in, and pollAt copes with them.
    for (const ReplayEvent& e : replay.events)
        if (e.kind == ReplayEvent::Check && e.poll > marks_.back().first &&
            static_cast<int64_t>(e.millis) >= marks_.back().second)
            marks_.emplace_back(e.poll, static_cast<int64_t>(e.millis));
    // A recorded end that lies before the last check does not shorten the timeline.
    lastPoll_ = std::max(replay.end.poll, marks_.back().first);
    // After the last check the time goes on at the pace of the checks before it.
    const auto& last = marks_.back();
    // Stays 0 when there is no earlier mark to take a pace from: a replay without usable checks
    // has poll points but a length of 0.
    int64_t after = 0;
    if (marks_.size() >= 2 && lastPoll_ > last.first) {
        const auto& before = marks_[marks_.size() - 2];
        // With checks at (100, 2000) and (200, 4000) the pace is 20 ms a poll point. An end at 230
        // adds 600 ms, giving a last mark of (230, 4600); an end at 300 would add 2000 and is held
        // to 1000.
        const double perPoll = static_cast<double>(last.second - before.second) /
                               static_cast<double>(last.first - before.first);
        after = std::min<int64_t>(MOST_AFTER_LAST_CHECK,
                                  static_cast<int64_t>(perPoll * static_cast<double>(lastPoll_ - last.first)));
    }
    // Growing the vector may leave `last` dangling, so it must not be used after this; the length
    // is read from back() again.
    if (lastPoll_ > last.first) marks_.emplace_back(lastPoll_, last.second + after);
    length_ = marks_.back().second;
}

// Between marks (100, 2000) and (200, 4000), poll point 150 gives 3000. Beyond the last mark the
// time stands still.
int64_t ReplayTimeline::millisAt(uint64_t poll) const {
    if (poll >= marks_.back().first) return marks_.back().second;
    // The first mark past `poll` exists because of the return above, and it has one before it
    // because the first mark is at 0.
    const auto next = std::upper_bound(marks_.begin(), marks_.end(), poll,
                                       [](uint64_t p, const auto& mark) { return p < mark.first; });
    const auto& a = *(next - 1);
    const auto& b = *next;
    return a.second +
           static_cast<int64_t>(static_cast<double>(b.second - a.second) * static_cast<double>(poll - a.first) /
                                static_cast<double>(b.first - a.first));
}

// The inverse of millisAt, for turning a time on the bar into a poll point to run to.
uint64_t ReplayTimeline::pollAt(int64_t millis) const {
    if (millis <= 0) return 0;
    if (millis >= marks_.back().second) return marks_.back().first;
    // Of several marks with the same time, the search passes them all, so `a` is the last of them
    // and b.second is greater than a.second: the division below is never by zero.
    const auto next = std::upper_bound(marks_.begin(), marks_.end(), millis,
                                       [](int64_t m, const auto& mark) { return m < mark.second; });
    const auto& a = *(next - 1);
    const auto& b = *next;
    const double at = static_cast<double>(millis - a.second) / static_cast<double>(b.second - a.second);
    // Rounded up, so that a jump does not stop before the time asked for: half way between poll
    // points 0 and 3 is 1.5, which gives 2.
    return a.first + static_cast<uint64_t>(std::ceil(at * static_cast<double>(b.first - a.first)));
}

// Part seconds are cut off and negative times count as zero: 65999 gives "1:05", 3725000 gives
// "1:02:05".
std::string clockText(int64_t millis) {
    const int64_t seconds = std::max<int64_t>(0, millis) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

// The bar shows only once the player uses the viewer: a replay left alone looks as it always did.
ReplayViewer::ReplayViewer(WindowHost& window, const Replay& replay) : window_(window), timeline_(replay) {}

// A run begun again for a jump back starts on the fast host, unthrottled and with the sound
// paused. restart() must come first, since it sets the target tested here.
Host& ReplayViewer::startingHost() {
    if (!seekTarget_) return window_;
    fast_.anchor(window_.now(), 0);
    if (window_.audioDevice_) SDL_PauseAudioDevice(window_.audioDevice_, 1);
    return fast_;
}

// Takes over what a thrown ReplayRestart asked for. The chosen speed is left as it was, and
// settle() returns to it on arrival.
void ReplayViewer::restart(const ReplayRestart& restart) {
    seekTarget_ = restart.target;
    pauseAfterSeek_ = restart.pauseAfter;
    stepping_ = false;
    restartAsked_.reset();
    showBar();
}

// Chooses the host from the state: the fast one for a jump, a step or a speed other than 1, the
// window otherwise. Call it after changing any of these; setting the fields alone switches
// nothing.
void ReplayViewer::settle() {
    const bool fast = seekTarget_ || stepping_ || speed() != 1;
    Host* current = detail::currentHost;
    if (fast) {
        // 0 means no waiting at all. A jump or step ignores the chosen speed, which counts again
        // once it is over.
        const int throttle = seekTarget_ || stepping_ ? 0 : speed();
        if (current != &fast_) {
            if (window_.audioDevice_) SDL_PauseAudioDevice(window_.audioDevice_, 1);
            fast_.anchor(window_.now(), throttle);
            if (current) setHost(&fast_);
        } else {
            // Anchored anew at its own clock, so the new speed counts from now on and not over the
            // time already played.
            fast_.anchor(fast_.clock_, throttle);
        }
        return;
    }
    if (current == &fast_) {
        // The window's clock goes on from the fast one's, past every tone it had queued before.
        if (window_.audioDevice_) SDL_LockAudioDevice(window_.audioDevice_);
        // Real time minus start_ is then the later of the two clocks. The audio device is locked
        // meanwhile, which keeps its callback from running during the change.
        window_.start_ = os::steadyMicros() - std::max(fast_.clock_, window_.toneEnd_);
        if (window_.audioDevice_) SDL_UnlockAudioDevice(window_.audioDevice_);
        setHost(&window_);
    }
    if (window_.audioDevice_) SDL_PauseAudioDevice(window_.audioDevice_, 0);
    window_.needRedraw_ = true;
}

void ReplayViewer::showBar() {
    used_ = true;
    barUntil_ = os::steadyMicros() + BAR_SHOWN_FOR;
    window_.needRedraw_ = true;
}

// Time is turned into a poll point, the unit in which a jump is carried out. If lastPoll() is 0
// the unsigned subtraction wraps to a huge number, and the minimum still gives 0.
void ReplayViewer::jump(int64_t millis, bool pauseAfter) {
    millis = std::clamp<int64_t>(millis, 0, timeline_.length());
    // Never the very end: the recorded run ends there by itself.
    const uint64_t target = std::min(timeline_.pollAt(millis), timeline_.lastPoll() - 1);
    stepping_ = false;
    window_.showMessage("Replay: to " + clockText(timeline_.millisAt(target)));
    // Ahead, the program simply runs on to the target. It cannot run backwards, so an earlier
    // point needs a new run from the start.
    if (target >= pollPoint()) {
        seekTarget_ = target;
        pauseAfterSeek_ = pauseAfter;
        showBar();
        return;
    }
    // Only noted here: key() and afterPause() throw it, so a jump asked for during a pause waits
    // until the pause is over.
    restartAsked_ = ReplayRestart{target, pauseAfter};
}

// Keys during play; true means the key was used. A changed speed or a jump ahead takes effect
// through settle() at the end, a jump back through the throw before it.
bool ReplayViewer::key(Binding binding) {
    const int64_t at = timeline_.millisAt(pollPoint());
    switch (binding) {
    case Binding::Stop:
        window_.closed_ = true;  // STOP leaves, as it always did
        return true;
    case Binding::Up:
    case Binding::Down:
        speed_ = std::clamp(speed_ + (binding == Binding::Up ? 1 : -1), 0, static_cast<int>(std::size(SPEEDS)) - 1);
        window_.showMessage(speed() == 1   ? "Replay at its own pace"
                            : speed() == 0 ? "Replay as fast as it goes"
                                           : "Replay at " + std::to_string(speed()) + "x");
        break;
    case Binding::Left:
    case Binding::Right:
        jump(at + (binding == Binding::Left ? -JUMP_MILLIS : JUMP_MILLIS), false);
        break;
    case Binding::F5:
    case Binding::Return:
        window_.pauseGame(WindowHost::PauseCause::Key);
        return true;
    default:
        // Relies on F1 to F10 being consecutive in Binding. F1 goes to the start and F10 to nine
        // tenths; F4 in a ten-minute replay goes to 3:00. F5 never gets here, as it pauses above.
        if (binding >= Binding::F1 && binding <= Binding::F10) {
            const int tenth = static_cast<int>(binding) - static_cast<int>(Binding::F1);
            jump(timeline_.length() * tenth / 10, false);
            break;
        }
        return false;
    }
    showBar();
    if (restartAsked_) {
        // Copied and cleared before the throw, or the next run would find the same request still
        // waiting.
        const ReplayRestart again = *restartAsked_;
        restartAsked_.reset();
        throw again;
    }
    settle();
    return true;
}

// Keys during a pause. Nothing is switched or thrown here; afterPause() does that. Stop, steps and
// jumps return true, while a speed change returns false although it is kept for when play goes on.
bool ReplayViewer::pausedKey(Binding binding) {
    const int64_t at = timeline_.millisAt(pollPoint());
    switch (binding) {
    case Binding::Stop:
        window_.closed_ = true;
        return true;
    case Binding::F5:
    case Binding::Return:
        step();
        return true;
    case Binding::Up:
        speed_ = std::min(speed_ + 1, static_cast<int>(std::size(SPEEDS)) - 1);
        return false;
    case Binding::Down:
        speed_ = std::max(speed_ - 1, 0);
        return false;
    case Binding::Left:
    case Binding::Right:
        jump(at + (binding == Binding::Left ? -JUMP_MILLIS : JUMP_MILLIS), true);
        return true;
    default:
        if (binding >= Binding::F1 && binding <= Binding::F10) {
            // These jumps ask to pause again on arrival. F5 is a step here, so it has no tenth of
            // its own.
            jump(timeline_.length() * (static_cast<int>(binding) - static_cast<int>(Binding::F1)) / 10, true);
            return true;
        }
        return false;
    }
}

// In a picture 640 dots wide the bar runs from 232 to 632, so a click at 432 is half way. The
// right edge means the full length, which jump() holds to one poll point before the end.
bool ReplayViewer::click(int x, int y) {
    if (y < BAR_TOP || x < BAR_LEFT || x > BAR_RIGHT) return false;
    const int64_t millis = timeline_.length() * (x - BAR_LEFT) / (BAR_RIGHT - BAR_LEFT);
    jump(millis, window_.pausing_);
    showBar();
    return true;
}

// A step runs until the shown picture's version differs from the one noted here; fastPoll()
// watches for it.
void ReplayViewer::step() {
    stepping_ = true;
    stepFromVersion_ = display().shownVersion;
    // The fast host's clock may be stale until settle() anchors it, so a limit worked out now
    // could be wrong.
    stepUntil_ = -1;  // set once the fast host runs
}

// A pause key during a jump that would end paused cancels that pause; the jump itself goes on.
bool ReplayViewer::takePauseKey() {
    if (!seekTarget_ || !pauseAfterSeek_) return false;
    pauseAfterSeek_ = false;
    showBar();
    return true;
}

// A closed window comes before everything else: no new run is begun and no host switched.
void ReplayViewer::afterPause() {
    showBar();
    if (window_.closed_) return;
    if (restartAsked_) {
        const ReplayRestart again = *restartAsked_;
        restartAsked_.reset();
        throw again;
    }
    settle();
}

// The ends of steps and jumps are tested on every call, so that they stop where they should; only
// the window's events and picture are rationed by real time.
void ReplayViewer::fastPoll() {
    if (stepping_) {
        if (stepUntil_ < 0) stepUntil_ = fast_.clock_ + LONGEST_STEP;
        // The second test ends a step on a screen that does not change, after LONGEST_STEP of the
        // virtual clock.
        if (display().shownVersion != stepFromVersion_ || fast_.clock_ >= stepUntil_) {
            // Cleared before the pause, since another step may be asked for during it and must not
            // be wiped out afterwards.
            stepping_ = false;
            window_.needRedraw_ = true;
            window_.presentIfDue();
            window_.pauseGame(WindowHost::PauseCause::Key);
            return;
        }
    }
    // The target is cleared first, as settle() would otherwise keep the fast host unthrottled.
    // With a pause due, settling is left to afterPause().
    if (seekTarget_ && pollPoint() >= *seekTarget_) {
        seekTarget_.reset();
        if (pauseAfterSeek_) {
            pauseAfterSeek_ = false;
            window_.needRedraw_ = true;
            window_.pauseGame(WindowHost::PauseCause::Key);
            return;
        }
        settle();
        return;
    }
    const int64_t real = os::steadyMicros();
    if (real - lastPump_ < FAST_PUMP_INTERVAL) return;
    lastPump_ = real;
    window_.pumpEvents(false);
    if (window_.closed_) throw ProgramEnd{0, ProgramEnd::WindowClosed};
    // Faster play shows a picture once a refresh; a jump shows none until it arrives.
    if (!seekTarget_ && !stepping_ && real - lastShown_ >= window_.frameInterval_ &&
        (display().shownVersion != shownVersion_ || window_.needRedraw_)) {
        lastShown_ = real;
        shownVersion_ = display().shownVersion;
        composeFrame(window_.frame_);
        window_.present(window_.frame_);
        window_.needRedraw_ = false;
    }
}

bool ReplayViewer::barShown(int64_t now) const {
    return window_.pausing_ || now < barUntil_ || speed() != 1 || seekTarget_;
}

// A jump hides the paused state, and that hides the speed: "1:05 / 5:12 paused". During a jump the
// time is the target's, not the point reached so far.
std::string ReplayViewer::barText() const {
    std::string state = seekTarget_        ? "jumping"
                        : window_.pausing_ ? "paused"
                        : speed() == 0     ? "fastest"
                        : speed() == 1     ? ""
                                           : std::to_string(speed()) + "x";
    const int64_t at = seekTarget_ ? timeline_.millisAt(*seekTarget_) : timeline_.millisAt(pollPoint());
    return clockText(at) + " / " + clockText(timeline_.length()) + (state.empty() ? "" : " " + state);
}

// Compares the text last noted with the present one, so a change is reported once. A bar that has
// run out gives an empty text, which counts as a change and lets it be wiped off.
bool ReplayViewer::barChanged(int64_t now) {
    const std::string text = barShown(now) ? barText() : "";
    if (text == barShownText_) return false;
    barShownText_ = text;
    return true;
}

void ReplayViewer::drawBar(std::vector<uint32_t>& frame, int64_t now) const {
    if (!barShown(now)) return;
    fillBox(frame, 0, BAR_TOP - 2, SCREEN_WIDTH, SCREEN_HEIGHT - BAR_TOP + 2, 0x000000);
    drawHostText(frame, 8, BAR_TOP + 2, fitColumns(barText(), 27), textColour(WHITE));
    fillBox(frame, BAR_LEFT, BAR_TOP + 6, BAR_RIGHT - BAR_LEFT, 8, textColour(BLUE));
    const int64_t at = seekTarget_ ? timeline_.millisAt(*seekTarget_) : timeline_.millisAt(pollPoint());
    // At least 1, against dividing by zero for a replay of no length. On a bar of 400 dots, 75 s
    // of 300 s fills 100.
    const int64_t length = std::max<int64_t>(1, timeline_.length());
    fillBox(frame, BAR_LEFT, BAR_TOP + 6, static_cast<int>((BAR_RIGHT - BAR_LEFT) * std::min(at, length) / length), 8,
            textColour(CYAN));
    if (window_.pausing_ && !window_.menuShown_) {
        const std::string keys =
            "Pause: play  F5: a step  \x81\xA9\x81\xA8: 10 s  \x81\xAA\x81\xAB: speed  F1-F10: "
            "jump  Esc: menu";
        fillBox(frame, 0, BAR_TOP - 22, SCREEN_WIDTH, 20, 0x000000);
        drawHostText(frame, 8, BAR_TOP - 20, fitColumns(keys, 78), textColour(GREEN));
    }
}

// Ties a point of the virtual clock to the present real time; throttle() measures both from here.
void ReplayViewer::FastHost::anchor(int64_t clock, int speed) {
    clock_ = clock;
    speed_ = speed;
    realFrom_ = os::steadyMicros();
    clockFrom_ = clock;
}

void ReplayViewer::FastHost::pace(int64_t micros) {
    clock_ += micros;
    if (speed_) throttle();
}

// The clock never goes back: a time already past leaves it as it is.
void ReplayViewer::FastHost::sleepUntil(int64_t when) {
    clock_ = std::max(clock_, when);
    if (speed_) throttle();
}

std::string ReplayViewer::FastHost::today() { return viewer_.window_.today(); }

// Waits until real time has caught up with the virtual clock. Callers check that speed_ is not 0,
// as it is divided by.
void ReplayViewer::FastHost::throttle() {
    for (;;) {
        // At speed 4, a clock 2 s past its anchor is due 0.5 s after realFrom_. Worked out again
        // each time round, because fastPoll() may anchor the clock anew.
        const int64_t due = realFrom_ + (clock_ - clockFrom_) / speed_;
        const int64_t left = due - os::steadyMicros();
        if (left <= 0) return;
        // Short waits are slept; longer ones wait on the window, which wakes them for a key.
        if (left < 2000) {
            os::sleepUntil(due);
            return;
        }
        // Given no event to fill, SDL leaves the one that woke it in the queue for pumpEvents().
        // The wait is at most 20 ms, so the window is still looked at without any input.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(left / 1000, 20)));
        viewer_.fastPoll();
        // A key handled in fastPoll() may have put the window's host back or set the speed to 0,
        // which would divide by zero on the next round.
        if (detail::currentHost != this || speed_ == 0) return;
    }
}

}  // namespace platform
