// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder and the player of runs, observing the poll points from the poll gate.
#include "platform/replay.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/poll_gate.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"

namespace platform {

namespace {

// About one check of the picture a second of the recording host's clock.
constexpr int64_t CHECK_INTERVAL = 1000000;
constexpr uint64_t TONE_START = 0xCBF29CE484222325ull;

struct Session {
    enum Mode { Off, Recording, Playing } mode = Off;
    // Recording.
    bool realClock = false;
    std::vector<ReplayEvent> events;
    std::vector<std::size_t> openWaits;  // the recorded waits not yet ended, innermost last
    int64_t nextCheckAt = 0;
    // Playing back, from the replay's text (the caller's, or ownText).
    ReplayEnd end;
    bool forceWaits = false;
    bool checkTones = false;  // the recording has a line for each tone
    std::string ownText;
    ReplayEvents atPolls;  // checks, keys and ticks
    ReplayEvents waits, tones;
    std::vector<uint64_t> waitCounts;  // the recorded counts of the waits now running
    bool endedHere = false;            // the recorded end was reached and played
    bool mismatched = false;
    bool matchedAny = false;
    uint64_t lastMatchPoll = 0, lastMatchMillis = 0;
    // Both.
    uint64_t toneCount = 0;
    uint64_t toneHash = TONE_START;
};

Session session;

// The session as the poll points see it: registered at the poll gate while a
// run is recorded or played back.
class SessionObserver final : public PollObserver {
public:
    void atPoll(uint64_t point) override;
    void keyTaken(uint64_t point, const KeyPress& press) override;
    void tickTaken(uint64_t point) override;
    uint64_t waitBegins(uint64_t point) override;
    void waitEnds(uint64_t point, uint64_t iterations) override;
    void toneQueued(int frequency, int units, int silentUnits) override;
};
SessionObserver sessionObserver;

bool endsFromOutside(const std::string& how) { return how == "script" || how == "closed"; }

std::string seconds(uint64_t millis) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(millis) / 1000);
    return buf;
}

std::string lastMatch() {
    if (!session.matchedAny) return "no check of the picture had matched yet";
    return "it last matched at poll point " + std::to_string(session.lastMatchPoll) + ", " +
           seconds(session.lastMatchMillis) + " into the recording";
}

std::string mismatchText(uint64_t point, const std::string& what) {
    return "the replay no longer matches the recording at poll point " + std::to_string(point) + ": " + what + "; " +
           lastMatch();
}

[[noreturn]] void mismatch(uint64_t point, const std::string& what) {
    session.mismatched = true;
    fail(mismatchText(point, what));
}

void updateDue() {
    uint64_t due = session.end.poll + (endsFromOutside(session.end.how) ? 0 : 1);
    if (const ReplayEvent* next = session.atPolls.peek()) due = std::min(due, next->poll);
    // Just after a recorded tone's poll point: by then it has been sounded, or it never will be.
    if (const ReplayEvent* tone = session.tones.peek(); tone && session.checkTones) due = std::min(due, tone->poll + 1);
    pollGate.due = due;
    detail::refreshPollGate();
}

std::string toneText(int frequency, int units, int silentUnits) {
    char buf[96];
    // Units of 2.5 ms.
    std::snprintf(buf, sizeof buf, "%d Hz for %g ms (then %g ms of silence)", frequency, units * 2.5,
                  silentUnits * 2.5);
    return buf;
}

std::string toneText(const ReplayEvent& e) { return toneText(e.frequency, e.units, e.silentUnits); }

void play(uint64_t point) {
    if (point > session.end.poll)
        mismatch(point, "the recorded run ended at poll point " + std::to_string(session.end.poll) + " (" +
                            session.end.how + "), this one goes on");
    for (const ReplayEvent* next; (next = session.atPolls.peek()) && next->poll <= point;) {
        const ReplayEvent e = *next;
        session.atPolls.take();
        switch (e.kind) {
        case ReplayEvent::Check:
            if (shownPictureHash() != e.hash)
                mismatch(point, "the picture differs from the one recorded " + seconds(e.millis) + " into the run");
            session.matchedAny = true;
            session.lastMatchPoll = e.poll;
            session.lastMatchMillis = e.millis;
            break;
        case ReplayEvent::Key:
            hostPress(e.key);
            break;
        case ReplayEvent::Tick:
            if (!hostTimerTick()) mismatch(point, "the recording has a timer tick here, but the timer is off");
            break;
        case ReplayEvent::Tone:
        case ReplayEvent::Wait:
            break;
        }
    }
    // A recorded tone this run never sounded is found at the poll point after it.
    if (const ReplayEvent* tone = session.tones.peek(); session.checkTones && tone && tone->poll < point)
        mismatch(point, "the recording has a tone of " + toneText(*tone) + " at poll point " +
                            std::to_string(tone->poll) + ", which this run did not sound");
    if (point == session.end.poll && endsFromOutside(session.end.how)) {
        session.endedHere = true;
        throw ProgramEnd{0, ProgramEnd::ScriptDone};
    }
    updateDue();
}

void record(uint64_t point) {
    const int64_t now = host().now();
    if (now < session.nextCheckAt) return;
    ReplayEvent e;
    e.kind = ReplayEvent::Check;
    e.poll = point;
    e.millis = static_cast<uint64_t>(std::max<int64_t>(0, now) / 1000);
    e.hash = shownPictureHash();
    session.events.push_back(e);
    session.nextCheckAt = (now / CHECK_INTERVAL + 1) * CHECK_INTERVAL;
}

void begin(Session::Mode mode) {
    forgetShownPictureHash();
    session = Session{};
    session.mode = mode;
    pollGate = PollGate{};
    pollGate.observer = &sessionObserver;
    detail::refreshPollGate();
}

}  // namespace

void startRecording(bool realClock) {
    begin(Session::Recording);
    session.realClock = realClock;
    pollGate.due = 0;  // every poll point: the recorder picks its checks by the clock
    detail::refreshPollGate();
}

Replay finishRecording(const std::string& how) {
    Replay replay;
    replay.realClock = session.realClock;
    replay.events = std::move(session.events);
    // Keys taken between two poll points were tagged with the next one, after
    // that one's check: each poll point's events in the order they take effect.
    std::stable_sort(replay.events.begin(), replay.events.end(), [](const ReplayEvent& a, const ReplayEvent& b) {
        return a.poll != b.poll ? a.poll < b.poll : a.kind < b.kind;
    });
    ReplayEnd& end = replay.end;
    end.how = how;
    // An end from outside between two poll points is played at the next one.
    end.poll = pollPoint() + (endsFromOutside(how) && !endedInHostPoll() ? 1 : 0);
    end.picture = shownPictureHash();
    end.toneCount = session.toneCount;
    end.tones = session.toneHash;
    stopReplaySession();
    return replay;
}

namespace {

void playFrom(const Replay& header, const std::string& text, bool hostClockIsVirtual) {
    pollGate.bringsTicks = true;
    detail::refreshPollGate();
    session.end = header.end;
    // A recording on a virtual clock plays back on one by itself; anything
    // else polls in each tone wait exactly as often as the recorded run did.
    session.forceWaits = header.realClock || !hostClockIsVirtual;
    session.checkTones = header.version >= 2;
    auto bit = [](ReplayEvent::Kind kind) { return 1u << kind; };
    session.atPolls = ReplayEvents(text, bit(ReplayEvent::Check) | bit(ReplayEvent::Key) | bit(ReplayEvent::Tick));
    session.waits = ReplayEvents(text, bit(ReplayEvent::Wait));
    session.tones = ReplayEvents(text, bit(ReplayEvent::Tone));
    updateDue();
}

}  // namespace

void startPlayback(const Replay& replay, bool hostClockIsVirtual) {
    begin(Session::Playing);
    // Played from its text, as a file is; the events given are written into it.
    session.ownText = formatReplay(replay);
    playFrom(replay, session.ownText, hostClockIsVirtual);
}

void startPlayback(const Replay& header, const std::string& text, bool hostClockIsVirtual) {
    begin(Session::Playing);
    playFrom(header, text, hostClockIsVirtual);
}

std::string finishPlayback(const std::string& how, std::optional<uint64_t> files) {
    std::string problem;
    const uint64_t point = pollPoint();
    const ReplayEnd& end = session.end;
    if (session.mismatched || session.mode != Session::Playing) {
        // Already reported as it happened.
    } else if (!session.endedHere && endsFromOutside(how)) {
        // The viewer left before the end.
    } else if (!session.endedHere && (point != end.poll || how != end.how)) {
        problem = mismatchText(point, "the recorded run ended at poll point " + std::to_string(end.poll) + " (" +
                                          end.how + "), this one ended here (" + how + ")");
    } else if (shownPictureHash() != end.picture) {
        problem = mismatchText(point, "the final picture differs");
    } else if (session.toneCount != end.toneCount) {
        problem = mismatchText(point, "the tones differ: " + std::to_string(session.toneCount) + " played, " +
                                          std::to_string(end.toneCount) + " recorded");
    } else if (session.toneHash != end.tones) {
        problem = mismatchText(point, "the tones differ: as many played as recorded (" + std::to_string(end.toneCount) +
                                          "), but not all of them the same");
    } else if (files && end.hasFiles && *files != end.files) {
        problem = mismatchText(point, "the data files as the run left them differ from the recorded run's");
    }
    stopReplaySession();
    return problem;
}

bool playingBack() { return session.mode == Session::Playing; }

bool playbackLeftEarly(const std::string& how) {
    return session.mode == Session::Playing && !session.endedHere && endsFromOutside(how);
}

void stopReplaySession() {
    session = Session{};
    pollGate = PollGate{};
    detail::refreshPollGate();
}

void SessionObserver::atPoll(uint64_t point) {
    if (session.mode == Session::Playing)
        play(point);
    else if (session.mode == Session::Recording)
        record(point);
}

void SessionObserver::keyTaken(uint64_t point, const KeyPress& press) {
    if (session.mode != Session::Recording) return;
    ReplayEvent e;
    e.kind = ReplayEvent::Key;
    e.poll = point;
    e.key = press;
    session.events.push_back(e);
}

void SessionObserver::tickTaken(uint64_t point) {
    if (session.mode != Session::Recording) return;
    ReplayEvent e;
    e.kind = ReplayEvent::Tick;
    e.poll = point;
    session.events.push_back(e);
}

uint64_t SessionObserver::waitBegins(uint64_t point) {
    if (session.mode == Session::Recording) {
        ReplayEvent e;
        e.kind = ReplayEvent::Wait;
        e.poll = point;
        session.openWaits.push_back(session.events.size());
        session.events.push_back(e);
        return 0;
    }
    if (session.mode != Session::Playing) return 0;
    const ReplayEvent* next = session.waits.peek();
    if (!next || next->poll != point)
        mismatch(point, "a tone wait begins here, where the recording has " +
                            (next ? "one at poll point " + std::to_string(next->poll) : std::string("no more")));
    const uint64_t count = next->count;
    session.waits.take();
    session.waitCounts.push_back(count);
    if (!session.forceWaits) return 0;
    // A wait the recorded run ended in goes on until the run ends here too.
    return count == 0 ? UINT64_MAX : count;
}

void SessionObserver::waitEnds(uint64_t point, uint64_t iterations) {
    if (session.mode == Session::Recording) {
        if (session.openWaits.empty()) return;
        session.events[session.openWaits.back()].count = iterations;
        session.openWaits.pop_back();
        return;
    }
    if (session.mode != Session::Playing || session.waitCounts.empty()) return;
    const uint64_t recorded = session.waitCounts.back();
    session.waitCounts.pop_back();
    if (!session.forceWaits && recorded != iterations)
        mismatch(pollPoint(), "the tone wait begun at poll point " + std::to_string(point) + " polled " +
                                  std::to_string(iterations) + " times, the recorded one " + std::to_string(recorded));
}

void SessionObserver::toneQueued(int frequency, int units, int silentUnits) {
    if (session.mode == Session::Recording) {
        ReplayEvent e;
        e.kind = ReplayEvent::Tone;
        e.poll = pollPoint();
        e.frequency = frequency;
        e.units = units;
        e.silentUnits = silentUnits;
        session.events.push_back(e);
    } else if (session.mode == Session::Playing && session.checkTones) {
        const uint64_t point = pollPoint();
        const ReplayEvent* next = session.tones.peek();
        if (!next || next->poll != point)
            mismatch(point, "a tone of " + toneText(frequency, units, silentUnits) +
                                " is sounded here, where the recording has " +
                                (next ? "its next at poll point " + std::to_string(next->poll) : std::string("none")));
        if (next->frequency != frequency || next->units != units || next->silentUnits != silentUnits)
            mismatch(point, "the tone sounded here is " + toneText(frequency, units, silentUnits) +
                                ", the recorded one " + toneText(*next));
        session.tones.take();
    }
    ++session.toneCount;
    for (int v : {frequency, units, silentUnits})
        session.toneHash = (session.toneHash ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
}

}  // namespace platform
