// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The date and the random-number generator. Above the events.
#include <cstdint>
#include <string>

#include "platform/events.h"
#include "platform/random_state.h"

namespace platform {

// "YYYY-MM-DD" from the host.
std::string dateString();

// The next value of the 24-bit generator, 0 <= value < 1. Never reseeded.
inline float random();
uint32_t randomState();
void resetRandom();  // back to 327680 (program start; tests)

// Inline: the level select draws a number on every pass of its key loop.
inline float random() {
    detail::randomValue = detail::nextRandomValue(detail::randomValue);
    ++detail::randomDraws;
    // Exact: the state has fewer bits than a float's mantissa.
    const float value = static_cast<float>(detail::randomValue) / 16777216.0f;
    ++detail::events.plainPolls;
    pollEvents();
    return value;
}

}  // namespace platform
