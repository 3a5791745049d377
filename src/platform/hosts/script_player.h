// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A script played on a host's clock, the same way on every host: which
// command comes next, when it falls due (the sum of the waits before it), and
// when the script has ended. What a command does is the host's own: a press
// goes to the machine, a shot or a text is written where that host writes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hosts/script.h"

namespace platform {

class ScriptPlayer {
public:
    // Plays `commands`, their waits counted from `start` on the host clock.
    void start(std::vector<ScriptCommand> commands, int64_t start);
    // Plays a checked script's text, reading its commands one at a time.
    void start(ScriptText script, int64_t start);
    // A host takes commands only while its script plays: from start() until stop().
    bool playing() const { return playing_; }
    void stop();

    // The next press, shot or text due by `t`, taken; nullptr when none is. The
    // waits before it pass on the way, and so do the last ones at the end.
    const ScriptCommand* takeDue(int64_t t);
    // When the next press, shot or text falls due, or the end when none is left:
    // the waits not yet passed count in, so it is never early. INT64_MAX while
    // not playing. Inline: hosts ask at their poll points.
    int64_t nextDue() const { return nextDue_; }
    // Every command taken and every wait passed (at once for an empty script).
    bool ended() const { return !hasNext_ && waitsBefore_ == 0 && sourceDone_; }
    // After the program has ended: the next shot or text not yet taken, for the
    // final screen, or nullptr. No wait applies there, and a press has no
    // program left to go to.
    const ScriptCommand* takeRest();

private:
    void begin(int64_t start);
    // The source's next command of any kind; false at its end.
    bool fetch(ScriptCommand& command);
    // Reads on to the next press, shot or text (next_), adding up the waits
    // before it, and sets nextDue_.
    void aim();

    // The source: a list, or a text read from `at_` on.
    std::vector<ScriptCommand> commands_;
    std::size_t nextIndex_ = 0;
    bool fromText_ = false;
    ScriptText script_;
    std::size_t at_ = 0;
    int line_ = 0;
    bool sourceDone_ = true;

    ScriptCommand next_, taken_;
    bool hasNext_ = false;
    int64_t waitBefore_ = 0;       // the waits between passed_ and next_ (or the end)
    std::size_t waitsBefore_ = 0;  // how many
    int64_t passed_ = 0;           // where the waits passed so far end
    int64_t nextDue_ = INT64_MAX;
    bool playing_ = false;
};

}  // namespace platform
