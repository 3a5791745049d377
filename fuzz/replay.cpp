// SPDX-License-Identifier: GPL-3.0-or-later
// The replay reader on arbitrary text: it either refuses the file with a
// message naming the line, or gives a replay that, written out and read
// again, is the same replay (the written text reads back to itself).
#include "fuzz_machine.h"
#include "platform/replay_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Replay replay;
    std::string error;
    if (!platform::parseReplay(fuzz::bytes(data, size), replay, error)) {
        fuzz::require(error.rfind("line ", 0) == 0, "a refused replay's message names its line: " + error);
        return 0;
    }
    const std::string written = platform::formatReplay(replay);
    platform::Replay again;
    if (!platform::parseReplay(written, again, error))
        fuzz::broken("a replay the reader accepted, written out, is refused: " + error);
    fuzz::require(again.host == replay.host && again.realClock == replay.realClock && again.date == replay.date,
                  "the header reads back");
    fuzz::require(again.files.size() == replay.files.size() && again.events.size() == replay.events.size(),
                  "as many files and events read back");
    for (size_t i = 0; i < replay.files.size(); ++i)
        fuzz::require(again.files[i].name == replay.files[i].name && again.files[i].bytes == replay.files[i].bytes,
                      "file " + replay.files[i].name + " reads back byte for byte");
    fuzz::require(platform::formatReplay(again) == written, "the written replay reads back to the same text");
    return 0;
}
