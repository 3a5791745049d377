// SPDX-License-Identifier: GPL-3.0-or-later
// The generator's state, and a jump over many draws at once.
#include "platform/random_state.h"

namespace platform::detail {

uint32_t randomValue = RANDOM_START;
uint64_t randomDraws = 0;

void skipRandomDraws(uint64_t draws) {
    randomDraws += draws;
    // A draw is x -> a x + c (mod 2^24); n draws are x -> A x + C, made by
    // composing the maps of 1, 2, 4 ... draws that n's bits name.
    uint64_t a = 1, c = 0;
    uint64_t stepA = RANDOM_MULTIPLIER, stepC = RANDOM_INCREMENT;
    for (uint64_t n = draws; n; n >>= 1) {
        if (n & 1) {
            a = (stepA * a) & RANDOM_MASK;
            c = (stepA * c + stepC) & RANDOM_MASK;
        }
        stepC = (stepA * stepC + stepC) & RANDOM_MASK;
        stepA = (stepA * stepA) & RANDOM_MASK;
    }
    randomValue = static_cast<uint32_t>((a * randomValue + c) & RANDOM_MASK);
}

}  // namespace platform::detail
