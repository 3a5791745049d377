// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's pacing and presentation: its clock, the delay loop's
// passes, waits, poll points, and when each picture is composed and shown.
#include "platform/hosts/window_host.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"

namespace platform {

namespace {

// A pass of a delay loop behind real time by more than this comes after a
// real pause (a tone, a redraw): the passes start again from now instead of
// running unthrottled to catch up.
constexpr int64_t PACE_SLACK = 20000;
// Passes sleep only once they are this far ahead of real time, so the short
// ones cost neither a spin nor a system call each. A picture they made waits
// for their deadline, so this is also the most a new picture waits.
constexpr int64_t PACE_SLEEP_AHEAD = 2000;
// Poll points between two readings of the clock.
constexpr int CLOCK_EVERY_POLLS = 32;
// The window system is looked at this often from poll points, and pumped
// through SDL at least every FULL_PUMP_INTERVAL. (A key that arrives while the
// game sleeps, as it mostly does, wakes it at once.)
constexpr int64_t PUMP_INTERVAL = 4000;
constexpr int64_t FULL_PUMP_INTERVAL = 20000;
// A wait longer than this waits on the window system, which wakes it for an
// event but counts in whole milliseconds; a shorter one is slept exactly.
constexpr int64_t EXACT_SLEEP = 5000;
// The picture is compared with the one shown at most this often, so that a
// loop that redraws the same picture on every pass costs one comparison a millisecond.
constexpr int64_t COMPARE_INTERVAL = 1000;

}  // namespace

int64_t WindowHost::now() { return os::steadyMicros() - start_; }

void WindowHost::pace(int64_t micros) { passes(micros, true); }

void WindowHost::paceBusy(int64_t micros) { passes(micros, false); }

void WindowHost::passes(int64_t micros, bool waiting) {
    const int64_t t = now();
    clockSeen_ = t;
    pollsSinceClock_ = 0;
    if (paceDeadline_ < t - PACE_SLACK) paceDeadline_ = t;
    if (waiting) {
        // What the program shows as it starts to wait was made by the passes
        // before this one: it is due at their deadline.
        notePictureMoved(t);
        waitPoll_ = true;
    }
    paceDeadline_ += micros;
    if (paceDeadline_ - t > PACE_SLEEP_AHEAD) {
        // A picture still held back for its comparison or its refresh slot is
        // shown at its time within the sleep, not after it.
        if (waiting) presentIfDue(paceDeadline_);
        sleepToPaceDeadline();
        clockSeen_ = paceDeadline_;
    }
}

void WindowHost::sleepToPaceDeadline() {
    // A key that arrives meanwhile is taken at once rather than at the next pump.
    for (int wakes = 0; link_ && link_->available() && wakes < 3; ++wakes) {
        const int64_t left = paceDeadline_ - now();
        if (left <= 0) return;
        const bool input = link_->waitForInput(left);
        logWake(paceDeadline_);
        if (!input) return;
        pumpEvents(false);
    }
    sleepTo(paceDeadline_);
}

void WindowHost::sleepTo(int64_t when) {
    // Absolute: neither the time to get here nor being preempted on the way moves the end.
    os::sleepUntil(start_ + when);
    logWake(when);
}

void WindowHost::sleepUntil(int64_t when) {
    // The caller asks again after every poll until its sound has ended: one
    // wait to the end of everything scheduled serves all those calls, and no
    // tone is cut short by it.
    const int64_t end = std::max(when, toneEnd_);
    waitPoll_ = true;
    for (;;) {
        const int64_t t = now();
        clockSeen_ = t;
        pollsSinceClock_ = 0;
        if (timing_.on()) notePicture();
        int64_t target = std::min(end, script_.nextDue());
        if (t >= target) {
            waitedUntil_ = target;
            return;
        }
        // Each wake-up comes from the window system or from the deadline: look first.
        const Pumped pumped = pumpEvents(false);
        if (closed_) throw ProgramEnd{0, ProgramEnd::WindowClosed};
        // A key: back to the caller, whose poll lets its handler run.
        if (pumped == Pumped::Key) {
            waitedUntil_ = t;
            return;
        }
        // About to wait: a picture held back for its comparison, or for a slot
        // before the wait ends (or the next 5 ms: no key waits longer), is
        // shown at its time.
        presentIfDue(std::min(target, t + EXACT_SLEEP));
        // A held controller direction repeats during a tone too.
        target = std::min(target, input_->nextRepeat());
        // A picture held back by the refresh rate is shown at its slot, not after the tone.
        if (display().shownVersion != presentedVersion_ || needRedraw_)
            target = std::min(target, std::max({t, lastPresent_ + frameInterval_, lastCompare_ + COMPARE_INTERVAL}));
        const int64_t left = target - now();
        if (left <= 0) continue;
        if (left <= EXACT_SLEEP) {
            // A sleep ends within microseconds of its time; a late end does not
            // stretch the next tone, which starts at this one's end.
            sleepTo(target);
        } else {
            const int waitMillis = static_cast<int>((left - EXACT_SLEEP / 2) / 1000);
            const int64_t waitFrom = timing_.on() ? now() : 0;
            SDL_WaitEventTimeout(nullptr, waitMillis);
            logWake(waitFrom + 1000 * waitMillis);
        }
    }
}

void WindowHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    toneEnd_ = std::max(toneEnd_, end);
    if (timing_.on() && frequency > 0) timing_.tone(start, end, frequency);
    if (synth_) synth_->schedule(frequency, start, end);
}

void WindowHost::poll() {
    // Poll points come by the hundred thousand a second in the menus, a few
    // between two passes of the delay loop: the time the last pass read is
    // close enough, and it is read afresh every few dozen poll points anyway.
    // (A coarse clock moves in kernel ticks of up to 10 ms: a key would wait for the tick.)
    if (++pollsSinceClock_ >= CLOCK_EVERY_POLLS) {
        clockSeen_ = now();
        pollsSinceClock_ = 0;
    }
    if (timing_.on()) notePicture();
    // Only the poll point of a wait shows the picture: between two drawing
    // calls it may be half drawn. First, so that neither a pump nor a script
    // command holds up a picture that is due.
    const bool waiting = waitPoll_;
    waitPoll_ = false;
    if (waiting) presentIfDue();
    int64_t t = clockSeen_;
    // Near a script command's time the exact clock decides, so that a wait
    // that ended on time finds its command due.
    if (t + PUMP_INTERVAL >= script_.nextDue()) t = now();
    if (t - lastPump_ >= PUMP_INTERVAL) {
        // A look at the connection costs far less than SDL's pump; SDL's own
        // events (a controller, a window event it made itself) still get a
        // pump now and then.
        if (link_ && !link_->hasInput() && t - lastFullPump_ < FULL_PUMP_INTERVAL && input_->controllerCount() == 0)
            lastPump_ = t;
        else
            pumpEvents(false);
    }
    if (closed_) throw ProgramEnd{0, ProgramEnd::WindowClosed};
    if (t >= script_.nextDue()) runDueScript(t, false);
    // The window was exposed or resized: at a wait the picture of now, else
    // the last one shown again.
    if (needRedraw_) {
        if (waiting)
            presentIfDue();
        else
            showAgain();
    }
}

int64_t WindowHost::toneCatchUp() { return TONE_CATCH_UP; }

std::string WindowHost::today() { return options_.date.empty() ? localToday() : options_.date; }

void WindowHost::notePicture() {
    if (pictureSeen_ || (display().shownVersion == presentedVersion_ && !needRedraw_)) return;
    pictureSeen_ = true;
    pictureSeenAt_ = now();
    pictureSeenSchedule_ = std::max(paceDeadline_, waitedUntil_);
    pictureHeld_ = "none";
}

void WindowHost::notePictureMoved(int64_t exact) {
    const uint64_t version = display().shownVersion;
    if (version == movedVersion_) return;
    // The passes of the delay loop run up to a few milliseconds ahead of the
    // clock: a picture they made is due at their deadline, not before it.
    // Behind them (after a tone, say), it is due now.
    movedVersion_ = version;
    movedDue_ = std::max(paceDeadline_, exact);
}

void WindowHost::showAgain() {
    // The first picture is the first one the program waited on: before it, nothing.
    if (frame_.empty() || now() - lastPresent_ < frameInterval_) return;
    present(frame_);
    if (presentLog_) presentLog_->push_back(frameHash_);
    needRedraw_ = false;
}

void WindowHost::presentIfDue(int64_t sleepingUntil) {
    const uint64_t version = display().shownVersion;
    if (version == presentedVersion_ && !needRedraw_) return;
    const int64_t exact = now();
    notePictureMoved(exact);
    if (timing_.on()) notePicture();
    // About to sleep: what would be shown during the sleep is composed now and
    // shown at its time.
    const bool beforeSleep = sleepingUntil > exact;
    const int64_t slot = lastPresent_ + frameInterval_;
    if (std::max(exact, movedDue_) < slot && !(beforeSleep && slot < sleepingUntil)) {
        pictureHeld_ = "refresh";
        return;
    }
    // Menus rewrite the same words on every pass: when nothing the picture
    // is made of has changed, it is neither composed nor sent again, and the
    // refresh slot stays free for the next real change.
    if (!needRedraw_ && !beforeSleep && exact - lastCompare_ < COMPARE_INTERVAL) {
        if (pictureHeld_[0] == 'n') pictureHeld_ = "compare";
        return;
    }
    lastCompare_ = exact;
    const bool changed = shown_.differs();
    presentedVersion_ = version;
    pictureSeen_ = false;
    if (!changed && !needRedraw_) return;
    const int64_t composing = timing_.on() ? now() : 0;
    const TimingLog::SchedTimes before = timing_.on() ? timing_.schedTimes() : TimingLog::SchedTimes{};
    composeFrame(frame_);
    if (presentLog_) frameHash_ = shownPictureHash();
    // Of the changes seen since the last comparison, the last one made the picture.
    const int64_t due = std::max(movedDue_, slot);
    if (timing_.on()) {
        const int64_t composed = now();
        timing_.picture(pictureSeenAt_, pictureSeenSchedule_, composing, composed, before, timing_.schedTimes(),
                        pictureHeld_);
    }
    if (due > now()) sleepTo(due);
    present(frame_, due);
    if (presentLog_) presentLog_->push_back(frameHash_);
    // Kept as the one shown only now: the copy is no part of the way to the present.
    if (changed) shown_.take();
    needRedraw_ = false;
}

void WindowHost::present(const std::vector<uint32_t>& frame, int64_t due) {
    const int64_t started = now();
    if (timing_.on()) timing_.present(started, due < 0 ? started : due, timing_.schedTimes());
    lastPresent_ = started;
    ++presents_;
    SDL_UpdateTexture(texture_, nullptr, overlaid(frame).data(), SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t)));
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect target = shownRect(w, h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

SDL_Rect pictureRect(int w, int h, bool aspect) {
    // At 4:3 the picture is 640 x 480 dots' worth: whole factors stay crisp across.
    const int shownHeight = aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT;
    // The largest whole factor that fits, centred on black; a window smaller
    // than one screen still shows all of it.
    SDL_Rect target;
    const int factor = std::min(w / SCREEN_WIDTH, h / shownHeight);
    if (factor >= 1) {
        target.w = SCREEN_WIDTH * factor;
        target.h = shownHeight * factor;
    } else {
        const double fit = std::min(static_cast<double>(w) / SCREEN_WIDTH, static_cast<double>(h) / shownHeight);
        target.w = std::max(1, static_cast<int>(SCREEN_WIDTH * fit));
        target.h = std::max(1, static_cast<int>(shownHeight * fit));
    }
    target.x = (w - target.w) / 2;
    target.y = (h - target.h) / 2;
    return target;
}

void WindowHost::hold(const std::vector<uint32_t>* fixedFrame) {
    // Keys typed before the end are no answer to it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONUP);
    input_->release();
    heldFrame_ = fixedFrame;
    needRedraw_ = true;
    for (;;) {
        const int64_t t = now();
        if (script_.playing() && !runDueScript(t, true)) return;
        if (pumpEvents(true) != Pumped::Nothing) return;
        if (fixedFrame) {
            if (needRedraw_ && t - lastPresent_ >= frameInterval_) {
                present(*fixedFrame);
                needRedraw_ = false;
            }
        } else {
            presentIfDue();
        }
        int64_t wait = 50000;
        if (needRedraw_ || display().shownVersion != presentedVersion_) wait = frameInterval_;
        if (script_.playing()) wait = std::min(wait, std::max<int64_t>(0, script_.nextDue() - t));
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<int64_t>(1, wait / 1000)));
    }
}

void WindowHost::holdFinalScreen() { hold(nullptr); }

void WindowHost::holdErrorScreen(const std::string& message) {
    std::vector<uint32_t> frame;
    composeFrame(frame);
    drawErrorBox(frame, message);
    hold(&frame);
}

}  // namespace platform
