// The date and the 24-bit random-number generator.
#include "platform/misc.h"

#include "platform/events.h"
#include "platform/host.h"

namespace platform {

namespace {

constexpr uint32_t RANDOM_START = 327680;
constexpr uint32_t RANDOM_MASK = 0xFFFFFF;  // the state is 24 bits wide

uint32_t state = RANDOM_START;

}  // namespace

std::string dateString() {
    std::string date = host().today();
    pollEvents();
    return date;
}

float random() {
    state = static_cast<uint32_t>((uint64_t{state} * 16598013u + 12820163u) & RANDOM_MASK);
    // Exact: the state has fewer bits than a float's mantissa.
    float value = static_cast<float>(state) / 16777216.0f;
    pollEvents();
    return value;
}

uint32_t randomState() { return state; }

void resetRandom() { state = RANDOM_START; }

}  // namespace platform
