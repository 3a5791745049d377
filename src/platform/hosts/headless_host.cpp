// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: virtual time, scripted or test-driven input, files out.
#include "platform/hosts/headless_host.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/events.h"
#include "platform/hosts/screen_files.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

namespace {

// Actions and script commands wait with due times on a clock that moves only when told to.
// nextDue_ holds the earliest of them and quietBefore repeats it for the machine, so earlier poll
// points can be skipped. Once the clock gets there, poll runs due actions, then due script
// commands, and works out the next time; the program is ended by an exception thrown through poll.
// Whatever changes the queue, the script or the clock must keep the poll gate in step.
struct PollGuard {
    bool& flag;
    explicit PollGuard(bool& f) : flag(f) { flag = true; }
    // Also runs when an action throws ProgramEnd; a flag left set would make every later poll
    // return at once.
    ~PollGuard() { flag = false; }
};

}  // namespace

HeadlessHost::HeadlessHost(std::string date) : date_(std::move(date)) {
    pollFree = true;
    pacedByMachine = true;
    quietBefore = nextDue_;
}

HeadlessHost::~HeadlessHost() = default;

int64_t HeadlessHost::now() { return virtualClock; }

void HeadlessHost::pace(int64_t micros) {
    virtualClock += micros;
    if (virtualClock >= quietBefore) detail::refreshPollGate();
}

void HeadlessHost::sleepUntil(int64_t when) {
    // The clock never goes back: at 500, a `when` of 300 leaves it at 500.
    virtualClock = std::max(virtualClock, when);
    if (virtualClock >= quietBefore) detail::refreshPollGate();
}

void HeadlessHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    if (keepTones_) tones_.push_back(ToneRecord{frequency, start, end});
    if (wav_) wav_->add(frequency, start, end, virtualClock);
}

void HeadlessHost::poll() {
    // Most poll points are passes of a delay loop with nothing due.
    if (virtualClock < nextDue_ || inPoll_) return;
    // An action that reaches a poll point itself must not enter runDue again while timed_ is being
    // worked through.
    PollGuard guard(inPoll_);
    runDue();
    runScriptDue();
    updateNextDue();
}

// Inside its own poll a nested poll point does nothing either.
int64_t HeadlessHost::pollQuietUntil() { return inPoll_ ? INT64_MAX : nextDue_; }

// With actions at 300 and 500 and a script command at 400 this gives 300; with nothing left,
// INT64_MAX, which sets pollFree.
void HeadlessHost::updateNextDue() {
    int64_t due = INT64_MAX;
    for (const Timed& t : timed_) due = std::min(due, t.when);
    // Once the last command has run, the next poll ends the program.
    due = std::min(due, script_.nextDue());
    nextDue_ = due;
    quietBefore = due;
    pollFree = due == INT64_MAX;
    detail::refreshPollGate();
}

std::string HeadlessHost::today() { return date_; }

void HeadlessHost::runDue() {
    for (;;) {
        // The earliest due action first; among equals, the one added first.
        auto next = timed_.end();
        for (auto it = timed_.begin(); it != timed_.end(); ++it) {
            if (it->when > virtualClock) continue;
            if (next == timed_.end() || it->when < next->when || (it->when == next->when && it->order < next->order))
                next = it;
        }
        if (next == timed_.end()) return;
        // Taken out and erased before the call: the action may call at(), whose push_back can
        // invalidate `next`, and one that throws must not stay queued.
        std::function<void()> action = std::move(next->action);
        timed_.erase(next);
        action();
    }
}

void HeadlessHost::runScriptDue() {
    if (!script_.playing()) return;
    while (const ScriptCommand* command = script_.takeDue(virtualClock)) {
        if (command->kind == ScriptCommand::Press)
            for (const KeyPress& key : command->keys) hostPress(key);
        writeScriptOutput(*command);
    }
    if (script_.ended()) {
        script_.stop();
        throw ProgramEnd{0, ProgramEnd::ScriptDone};
    }
}

void HeadlessHost::setScript(std::vector<ScriptCommand> commands) {
    script_.start(std::move(commands), virtualClock);
    updateNextDue();
}

void HeadlessHost::setScript(ScriptText script) {
    script_.start(std::move(script), virtualClock);
    updateNextDue();
}

void HeadlessHost::finishScript() {
    script_.stop();
    updateNextDue();
    while (const ScriptCommand* command = script_.takeRest()) writeScriptOutput(*command);
}

void HeadlessHost::at(int64_t when, std::function<void()> action) {
    timed_.push_back(Timed{when, nextOrder_++, std::move(action)});
    // A new action can only bring the due time forward, so no scan is needed: with 300 pending,
    // 200 lowers it and 400 does not.
    nextDue_ = std::min(nextDue_, when);
    quietBefore = nextDue_;
    pollFree = false;
    detail::refreshPollGate();
}

void HeadlessHost::pressAt(int64_t when, const std::string& keyName) {
    KeyPress press;
    // Looked up now, so an unknown name fails before anything is queued.
    if (!keyPressForName(keyName, press)) fail("unknown key name " + quotedInput(keyName));
    at(when, [press] { hostPress(press); });
}

void HeadlessHost::endAt(int64_t when) {
    at(when, [] { throw ProgramEnd{0, ProgramEnd::ScriptDone}; });
}

void HeadlessHost::writeWav(const std::string& path) const {
    WavFile wav;
    wav.open(path);
    for (const ToneRecord& t : tones_) wav.add(t.frequency, t.start, t.end, 0);
    wav.finish(virtualClock);
}

void HeadlessHost::streamWav(const std::string& path) {
    wav_ = std::make_unique<WavFile>();
    wav_->open(path);
}

void HeadlessHost::finishWav() {
    // Does nothing unless streamWav opened a file; the reset makes a second call harmless.
    if (wav_) wav_->finish(virtualClock);
    wav_.reset();
}

void HeadlessHost::dropWav() {
    if (wav_) wav_->drop();
    wav_.reset();
}

}  // namespace platform
