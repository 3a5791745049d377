#pragma once
// The replay file: a small text format, one item a line, read and written as
// a whole string (no files here). Everything is tagged with a poll point: the
// number of pollEvents calls since the machine started. Above the keys and
// quoted_input only: no machine state here.
//
//   PUFFY_WORLD replay 1
//   host headless|window      the host the run was recorded in
//   clock virtual|real        its clock
//   date YYYY-MM-DD           the date the game saw
//   file NAME                 a data file as it was at the start (PUFFY_S.DAT, PUFFY_W.DAT)
//   data TEXT                 its bytes, %XX for every byte outside ! to ~ and for %
//   check POLL MS HASH        the shown picture's hash at that poll point, MS into the run
//   key POLL NAME             a key press, taken at that poll point (script key names)
//   tick POLL                 a tick of the one-second timer
//   wait POLL COUNT           a tone wait begun after that poll point polled COUNT times (0: the run ended in it)
//   end POLL HOW PICTURE TONES TONEHASH
//                             the last poll point; how the run ended (program, error, script,
//                             closed); the final picture's hash; the number of tones and their hash
//
// Lines starting with # are comments. Events come in the order of their poll
// points; at one poll point: check, then keys, then ticks, then a wait.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace platform {

constexpr int REPLAY_VERSION = 1;
// A data file is a few hundred bytes; a replay carries none over this.
constexpr std::size_t LONGEST_CARRIED_FILE = 1 << 20;

struct ReplayFile {
    std::string name;
    std::string bytes;
};

struct ReplayEvent {
    // In the order they take effect at one poll point.
    enum Kind : uint8_t { Check, Key, Tick, Wait };
    Kind kind = Check;
    uint64_t poll = 0;
    KeyPress key;         // Key
    uint64_t count = 0;   // Wait: iterations, 0 when the run ended inside it
    uint64_t millis = 0;  // Check: the recording host's clock
    uint64_t hash = 0;    // Check: the shown picture
};

struct ReplayEnd {
    uint64_t poll = 0;
    std::string how;  // program, error, script, closed
    uint64_t picture = 0;
    uint64_t toneCount = 0;
    uint64_t tones = 0;
};

struct Replay {
    std::string host;
    bool realClock = false;
    std::string date;
    std::vector<ReplayFile> files;
    std::vector<ReplayEvent> events;
    ReplayEnd end;
};

// The file's text. Events are written in the order given.
std::string formatReplay(const Replay& replay);

// Reads a whole replay file. false with `error` naming the line on anything
// damaged, truncated, foreign or of a newer version.
bool parseReplay(const std::string& text, Replay& replay, std::string& error);

}  // namespace platform
