// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The replay file: a small text format, one item a line, read and written as
// text in memory (no files here). Everything is tagged with a poll point: the
// number of pollEvents calls since the machine started. Above the keys and
// quoted_input only: no machine state here.
//
//   PUFFY_WORLD replay 2
//   host headless|window      the host the run was recorded in
//   clock virtual|real        its clock
//   date YYYY-MM-DD           the date the game saw
//   file NAME                 a data file as it was at the start (PUFFY_S.DAT, PUFFY_W.DAT)
//   data TEXT                 its bytes, %XX for every byte outside ! to ~ and for %
//   check POLL MS HASH        the shown picture's hash at that poll point, MS into the run
//   key POLL NAME             a key press, taken at that poll point (script key names)
//   tick POLL                 a tick of the one-second timer
//   tone POLL HZ SOUND SILENT a tone queued after that poll point: its frequency, and how
//                             long it sounds and is silent after, in units of 2.5 ms
//   wait POLL COUNT           a tone wait begun after that poll point polled COUNT times (0: the run ended in it)
//   end POLL HOW PICTURE TONES TONEHASH FILES
//                             the last poll point; how the run ended (program, error, script,
//                             closed); the final picture's hash; the number of tones and their
//                             hash; the hash of both data files as the run left them
//
// Lines starting with # are comments. Events come in the order of their poll
// points; at one poll point: check, then keys, then ticks, then tones, then a
// wait. Version 1, still read, has no tone lines and no FILES; a version 2
// end line may leave FILES out too. Consecutive events, and the last event
// and the end, lie at most MOST_POLLS_BETWEEN_EVENTS apart, and no wait
// polls more often than that.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace platform {

constexpr int REPLAY_VERSION = 2;
// A data file is a few hundred bytes; a replay carries none over this.
constexpr std::size_t LONGEST_CARRIED_FILE = 1 << 20;
// A recorded run checks its picture at least once a second of its clock, and
// no loop of the game passes as many as 200 000 poll points in a second; so
// more than this many between two events is no recorded run (it would only
// keep a playback running on for nothing).
constexpr uint64_t MOST_POLLS_BETWEEN_EVENTS = uint64_t{1} << 24;

struct ReplayFile {
    std::string name;
    std::string bytes;
};

struct ReplayEvent {
    // In the order they take effect at one poll point.
    enum Kind : uint8_t { Check, Key, Tick, Tone, Wait };
    Kind kind = Check;
    uint64_t poll = 0;
    KeyPress key;                                   // Key
    uint64_t count = 0;                             // Wait: iterations, 0 when the run ended inside it
    uint64_t millis = 0;                            // Check: the recording host's clock
    uint64_t hash = 0;                              // Check: the shown picture
    int frequency = 0, units = 0, silentUnits = 0;  // Tone
};

struct ReplayEnd {
    uint64_t poll = 0;
    std::string how;  // program, error, script, closed
    uint64_t picture = 0;
    uint64_t toneCount = 0;
    uint64_t tones = 0;
    bool hasFiles = false;  // the data files' hash is known (a recording of version 2)
    uint64_t files = 0;
};

struct Replay {
    int version = REPLAY_VERSION;  // as read; a replay is always written in REPLAY_VERSION
    std::string host;
    bool realClock = false;
    std::string date;
    std::vector<ReplayFile> files;
    std::vector<ReplayEvent> events;
    ReplayEnd end;
};

// The file's text, in REPLAY_VERSION. Events are written in the order given.
std::string formatReplay(const Replay& replay);

// Reads a whole replay file. false with `error` naming the line on anything
// damaged, truncated, foreign, of a newer version or beyond the bounds above.
bool parseReplay(const std::string& text, Replay& replay, std::string& error);

// Checks a whole replay file as parseReplay does, keeping its header, files
// and end in `replay` but none of its events (they are read again as the
// playback needs them, through ReplayEvents): so a replay in memory costs
// its text and not a multiple of it.
bool checkReplay(const std::string& text, Replay& replay, std::string& error);

// A checked replay's events read one at a time from its text, those of some
// kinds only. The text must outlive it.
class ReplayEvents {
public:
    ReplayEvents() = default;
    // Of the kinds in `kinds` (bits 1 << ReplayEvent::Kind).
    ReplayEvents(const std::string& text, unsigned kinds);
    // The next event, without taking it; nullptr after the last.
    const ReplayEvent* peek() const { return has_ ? &next_ : nullptr; }
    void take() { advance(); }

private:
    void advance();

    std::string_view text_;
    std::size_t at_ = 0;
    unsigned kinds_ = 0;
    ReplayEvent next_;
    bool has_ = false;
};

// A date as YYYY-MM-DD that names a day of the calendar (not 2026-02-31).
bool isCalendarDate(const std::string& date);

}  // namespace platform
