// Errors of the machine layer stop the program; main reports them.
#include "platform/program_exit.h"

namespace platform {

void fail(const std::string& message) { throw ProgramError{message}; }

}  // namespace platform
