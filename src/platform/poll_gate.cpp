// SPDX-License-Identifier: GPL-3.0-or-later
// The one poll gate of the machine.
#include "platform/poll_gate.h"

namespace platform {

PollGate pollGate;

}  // namespace platform
