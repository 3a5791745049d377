// SPDX-License-Identifier: GPL-3.0-or-later
// The host the machine layer runs on.
#include "platform/host.h"

#include "platform/program_exit.h"

namespace platform {

namespace detail {
Host* currentHost = nullptr;
void noHost() { fail("no host to run on"); }
}  // namespace detail

}  // namespace platform
