#pragma once
// The date and the random-number generator.
#include <cstdint>
#include <string>

namespace platform {

// "YYYY-MM-DD" from the host.
std::string dateString();

// The next value of the 24-bit generator, 0 <= value < 1. Never reseeded.
float random();
uint32_t randomState();
void resetRandom();  // back to 327680 (program start; tests)

}  // namespace platform
