// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The random-number generator's state as a record: its 24-bit value and how
// many values have been drawn, and the state as a given number of further
// draws would leave it. The generator itself is misc's; a key loop's passes
// counted at once (events) move it by the values they would have drawn.
// Includes nothing of the machine.
#include <cstdint>

namespace platform::detail {

constexpr uint32_t RANDOM_MULTIPLIER = 16598013u;
constexpr uint32_t RANDOM_INCREMENT = 12820163u;
constexpr uint32_t RANDOM_MASK = 0xFFFFFF;  // the state is 24 bits wide
constexpr uint32_t RANDOM_START = 327680;

extern uint32_t randomValue;
extern uint64_t randomDraws;  // values drawn since the program started, never reset

// The value after one draw.
inline uint32_t nextRandomValue(uint32_t value) {
    return static_cast<uint32_t>((uint64_t{value} * RANDOM_MULTIPLIER + RANDOM_INCREMENT) & RANDOM_MASK);
}

// randomValue and randomDraws as `draws` more draws leave them, in a few dozen steps.
void skipRandomDraws(uint64_t draws);

}  // namespace platform::detail
