// SPDX-License-Identifier: GPL-3.0-or-later
// The whole machine back to its state at program start, and the services
// that reach across its parts.
#include "platform/machine.h"

#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "platform/sound.h"

namespace platform {

void resetMachine() {
    forgetFiles();
    resetDisplay();  // the text layer with it
    resetEvents();
    resetSound();
    resetRandom();
}

void resetMachineState() {
    clearEventSources();
    closeFile();
    removeWindow();
}

void endProgram() {
    // A save cut short leaves the previous file as it was.
    abandonOutput();
    closeFile();
    throw ProgramEnd{0, ProgramEnd::ByProgram};
}

void setHost(Host* host) {
    detail::currentHost = host;
    detail::refreshPollGate();
}

}  // namespace platform
