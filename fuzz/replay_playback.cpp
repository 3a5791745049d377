// SPDX-License-Identifier: GPL-3.0-or-later
// Crafted replays played into the machine running the game: events of every
// kind at poll points the input chooses, on either clock. However the
// events disagree with the game, the playback ends with a report or at the
// replay's end, never later than the poll point after its end line, and
// never crashes; a crafted replay can keep no playback running for longer
// than its events (at most a few hundred thousand poll points here).
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_machine.h"
#include "platform/events.h"
#include "platform/replay.h"
#include "platform/replay_format.h"
#include "program/program.h"

namespace {

struct Folder {
    std::filesystem::path path, before;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "puffy_fuzz_play_XXXXXX").string();
        if (!mkdtemp(pattern.data())) fuzz::broken("no temporary folder");
        path = pattern;
        before = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~Folder() {
        std::filesystem::current_path(before);
        std::filesystem::remove_all(path);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

const char* const KEYS[] = {"RETURN", "ESC", "LEFT", "RIGHT", "DOWN", "UP", "F5", "STOP", "SPACE", "A"};
const char* const HOWS[] = {"program", "error", "script", "closed"};

// The input as a replay: a header, the shipped data files, and one event for each four bytes.
platform::Replay replayOf(const uint8_t* data, size_t size) {
    platform::Replay replay;
    replay.host = data[0] & 1 ? "window" : "headless";
    replay.realClock = data[0] & 2;
    replay.date = "2026-12-21";
    std::string table;
    for (int i = 0; i < 10; ++i) table += "0,0,\"\",\"2026-12-21\"\r\n";
    replay.files = {{"PUFFY_S.DAT", "8,65,100\r\n"}, {"PUFFY_W.DAT", table}};
    uint64_t poll = 0, millis = 0;
    int lastKind = -1;
    for (size_t i = 1; i + 4 <= size && replay.events.size() < 256; i += 4) {
        platform::ReplayEvent e;
        // Keys most often, checks seldom: a check's hash never matches, so it ends the run.
        static const platform::ReplayEvent::Kind kinds[] = {platform::ReplayEvent::Key,  platform::ReplayEvent::Key,
                                                            platform::ReplayEvent::Key,  platform::ReplayEvent::Tick,
                                                            platform::ReplayEvent::Tone, platform::ReplayEvent::Wait,
                                                            platform::ReplayEvent::Wait, platform::ReplayEvent::Check};
        e.kind = kinds[data[i] % 8];
        const uint64_t step = (data[i + 1] | data[i + 2] << 8) % 2048;
        if (step == 0 && e.kind < lastKind) e.kind = static_cast<platform::ReplayEvent::Kind>(lastKind);
        if (step == 0 && e.kind == platform::ReplayEvent::Wait && lastKind == platform::ReplayEvent::Wait) continue;
        e.poll = poll += step;
        lastKind = step == 0 ? std::max(lastKind, int(e.kind)) : int(e.kind);
        const uint8_t v = data[i + 3];
        platform::keyPressForName(KEYS[v % 10], e.key);
        e.count = v % 50;
        e.millis = millis += v;
        e.hash = uint64_t{v} * 0x9E3779B97F4A7C15ull;
        e.frequency = 100 + v * 10;
        e.units = v % 40;
        e.silentUnits = v % 7;
        replay.events.push_back(e);
    }
    replay.end.poll = poll + data[0] % 64;
    replay.end.how = HOWS[data[0] >> 6];
    return replay;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text = platform::formatReplay(replayOf(data, size));
    platform::Replay header;
    std::string error;
    if (!platform::checkReplay(text, header, error)) fuzz::broken("a replay made by the rules is refused: " + error);

    const Folder folder;
    for (const platform::ReplayFile& f : header.files) std::ofstream(f.name, std::ios::binary) << f.bytes;
    platform::HeadlessHost host("2026-12-21");
    host.keepTones(false);
    platform::setHost(&host);
    platform::resetMachine();
    platform::startPlayback(header, text, true);
    std::string how = "program";
    try {
        game::runProgramForever();
    } catch (const platform::ProgramEnd& end) {
        how = end.reason == platform::ProgramEnd::ByProgram ? "program" : "script";
    } catch (const platform::ProgramError&) {
        how = "error";  // a mismatch, or the game's own report
    }
    fuzz::require(platform::pollPoint() <= header.end.poll + 1,
                  "the playback ended by the poll point after the replay's end (" + std::to_string(header.end.poll) +
                      "), not at " + std::to_string(platform::pollPoint()));
    platform::finishPlayback(how);
    platform::setHost(nullptr);
    return 0;
}
