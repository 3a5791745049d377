// SPDX-License-Identifier: GPL-3.0-or-later
// The date and the 24-bit random-number generator.
#include "platform/misc.h"

#include "platform/events.h"
#include "platform/host.h"

namespace platform {

std::string dateString() {
    std::string date = host().today();
    pollEvents();
    return date;
}

uint32_t randomState() { return detail::randomValue; }

void resetRandom() { detail::randomValue = detail::RANDOM_START; }

}  // namespace platform
