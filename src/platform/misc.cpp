// The date and the 24-bit random-number generator.
#include "platform/misc.h"

#include "platform/events.h"
#include "platform/host.h"

namespace platform {

namespace {

constexpr uint32_t RANDOM_START = 327680;

}  // namespace

namespace detail {
uint32_t randomValue = RANDOM_START;
}  // namespace detail

std::string dateString() {
    std::string date = host().today();
    pollEvents();
    return date;
}

uint32_t randomState() { return detail::randomValue; }

void resetRandom() { detail::randomValue = RANDOM_START; }

}  // namespace platform
