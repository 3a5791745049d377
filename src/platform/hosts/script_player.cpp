// SPDX-License-Identifier: GPL-3.0-or-later
// The script's place and clock, shared by the three hosts.
#include "platform/hosts/script_player.h"

#include <cstdint>
#include <filesystem>
#include <utility>

#include "platform/os/os.h"

namespace platform {

// Plays one script against a clock that the caller passes in. Either start() sets the source, a
// list or a text, and begin() resets the rest; aim() then reads ahead through fetch() to the next
// command that is not a wait, adding up the waits on the way, so that nextDue_ is known in
// advance. takeDue() hands that command over once the clock reaches it and aims again. Due times
// build on earlier due times, not on the moment of the call, so late polling adds no drift.
void ScriptPlayer::start(std::vector<ScriptCommand> commands, int64_t start) {
    commands_ = std::move(commands);
    nextIndex_ = 0;
    fromText_ = false;
    begin(start);
}

void ScriptPlayer::start(ScriptText script, int64_t start) {
    commands_.clear();
    script_ = std::move(script);
    at_ = 0;
    line_ = 0;
    fromText_ = true;
    begin(start);
}

void ScriptPlayer::begin(int64_t start) {
    sourceDone_ = false;
    hasNext_ = false;
    passed_ = start;
    playing_ = true;
    aim();
}

void ScriptPlayer::stop() {
    playing_ = false;
    nextDue_ = INT64_MAX;
}

bool ScriptPlayer::fetch(ScriptCommand& command) {
    if (!fromText_) {
        if (nextIndex_ < commands_.size()) {
            // Moved out of the list, so a list plays once; starting again needs a new one.
            command = std::move(commands_[nextIndex_++]);
            return true;
        }
    } else {
        const std::string& text = script_.text;
        while (at_ < text.size()) {
            std::size_t end = text.find('\n', at_);
            if (end == std::string::npos) end = text.size();
            bool isCommand = false;
            std::string error;
            // The text was checked whole before it was played: a line that fails now ends it.
            const bool ok = parseScriptLine(std::string_view(text).substr(at_, end - at_), ++line_, command, isCommand,
                                            error);
            // Moved on before the result is looked at, so a skipped line is not read twice.
            at_ = end + 1;
            if (!ok) break;
            if (!isCommand) continue;
            const std::filesystem::path path = os::pathOf(command.path);
            if (!command.path.empty() && !script_.base.empty() && path.is_relative())
                command.path = os::textOf(os::pathOf(script_.base) / path);
            return true;
        }
        // A line that failed leaves at_ in the middle of the text; this keeps a later call from
        // reading on behind it.
        at_ = text.size();
        if (script_.endless) {
            // Far beyond any run, and far from overflowing when added to the clock.
            script_.endless = false;
            // A fresh command is a Wait by default, so setting its length is enough.
            command = ScriptCommand{};
            command.micros = INT64_MAX / 4;
            return true;
        }
    }
    sourceDone_ = true;
    return false;
}

void ScriptPlayer::aim() {
    waitBefore_ = 0;
    waitsBefore_ = 0;
    hasNext_ = false;
    for (ScriptCommand command; fetch(command);) {
        if (command.kind != ScriptCommand::Wait) {
            next_ = std::move(command);
            hasNext_ = true;
            break;
        }
        waitBefore_ += command.micros;
        ++waitsBefore_;
    }
    // With passed_ at 1000 and waits of 500 and 250 before a shot, this gives 1750. With no
    // command left it is where the last wait ends.
    nextDue_ = passed_ + waitBefore_;
}

const ScriptCommand* ScriptPlayer::takeDue(int64_t t) {
    if (t < nextDue_) return nullptr;
    // Every wait before the next command ends by nextDue_.
    passed_ += waitBefore_;
    // Cleared at once, or another call after the script's end would add the same waits to passed_
    // again.
    waitBefore_ = 0;
    waitsBefore_ = 0;
    if (!hasNext_) return nullptr;
    // Moved aside before aim() refills next_. The returned pointer refers to taken_, so it holds
    // good until the next command is taken.
    taken_ = std::move(next_);
    aim();
    return &taken_;
}

const ScriptCommand* ScriptPlayer::takeRest() {
    waitsBefore_ = 0;
    for (;;) {
        // The command aim() has already read comes first, and then the source is read directly;
        // waits and presses are dropped on the way.
        if (!hasNext_) {
            if (!fetch(next_)) return nullptr;
            hasNext_ = true;
        }
        taken_ = std::move(next_);
        hasNext_ = false;
        if (taken_.kind == ScriptCommand::Shot || taken_.kind == ScriptCommand::Text) return &taken_;
    }
}

}  // namespace platform
