// The script's place and clock, shared by the three hosts.
#include "platform/hosts/script_player.h"

#include <utility>

namespace platform {

void ScriptPlayer::start(std::vector<ScriptCommand> commands, int64_t start) {
    commands_ = std::move(commands);
    next_ = 0;
    passed_ = start;
    playing_ = true;
    aim();
}

void ScriptPlayer::stop() {
    playing_ = false;
    nextDue_ = INT64_MAX;
}

void ScriptPlayer::aim() {
    int64_t due = passed_;
    for (std::size_t i = next_; i < commands_.size() && commands_[i].kind == ScriptCommand::Wait; ++i)
        due += commands_[i].micros;
    nextDue_ = due;
}

const ScriptCommand* ScriptPlayer::takeDue(int64_t t) {
    if (t < nextDue_) return nullptr;
    // Every wait before the next command ends by nextDue_.
    while (next_ < commands_.size() && commands_[next_].kind == ScriptCommand::Wait)
        passed_ += commands_[next_++].micros;
    if (next_ == commands_.size()) return nullptr;
    const ScriptCommand* command = &commands_[next_++];
    aim();
    return command;
}

const ScriptCommand* ScriptPlayer::takeRest() {
    while (next_ < commands_.size()) {
        const ScriptCommand* command = &commands_[next_++];
        if (command->kind == ScriptCommand::Shot || command->kind == ScriptCommand::Text) return command;
    }
    return nullptr;
}

}  // namespace platform
