// SPDX-License-Identifier: GPL-3.0-or-later
// Errors of the machine layer stop the program; the host's run function reports them.
#include "platform/program_exit.h"

namespace platform {

void fail(const std::string& message) { throw ProgramError{message}; }

}  // namespace platform
