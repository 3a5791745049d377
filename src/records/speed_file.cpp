// SPDX-License-Identifier: GPL-3.0-or-later
// The speed setting's file: one line of delay count, bar end and delay factor.
#include "platform/record_file.h"
#include "records/records.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {
const char* const SPEED_FILE = "PUFFY_S.DAT";
}

// Reads to the end: when the file holds more than one line, the last one counts.
void loadSpeedSetting() {
    openForInput(SPEED_FILE);
    while (!atEndOfFile()) {
        readField(state.delayCount);
        readField(state.speedBar);
        readField(state.delayFactor);
    }
    closeAll();
}

void saveSpeedSetting() {
    openForOutput(SPEED_FILE);
    writeRecordFields({state.delayCount, state.speedBar, state.delayFactor});
    closeAll();
}

}  // namespace game
