#pragma once
// The date and the random-number generator. Above the events.
#include <cstdint>
#include <string>

#include "platform/events.h"

namespace platform {

// "YYYY-MM-DD" from the host.
std::string dateString();

// The next value of the 24-bit generator, 0 <= value < 1. Never reseeded.
inline float random();
uint32_t randomState();
void resetRandom();  // back to 327680 (program start; tests)

namespace detail {
// Inline: the level select draws a number on every pass of its key loop.
extern uint32_t randomValue;
}  // namespace detail

inline float random() {
    constexpr uint32_t RANDOM_MASK = 0xFFFFFF;  // the state is 24 bits wide
    detail::randomValue = static_cast<uint32_t>((uint64_t{detail::randomValue} * 16598013u + 12820163u) & RANDOM_MASK);
    // Exact: the state has fewer bits than a float's mantissa.
    const float value = static_cast<float>(detail::randomValue) / 16777216.0f;
    pollEvents();
    return value;
}

}  // namespace platform
