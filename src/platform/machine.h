// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The machine as a whole: the services that reach across its parts. Above
// every part they reach (display, events, file channel, sound, random
// numbers); nothing of the machine includes this.
#include "platform/host.h"

namespace platform {

// Everything back to its state at program start: display, text layer, event
// sources and key buffer, music state and tone schedule, file channel, random
// generator. Called once before the program runs, and by tests.
void resetMachine();

// The machine half of clearVariables: every event source off and without a
// handler, nothing queued, the file closed, the window mapping removed.
void resetMachineState();

// Closes the open file and ends the program at once; the screen stays.
[[noreturn]] void endProgram();

// The host the machine runs on from now on (nullptr: none). The poll points
// ask it afresh whether its poll may have something due.
void setHost(Host* host);

}  // namespace platform
