// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error screen: the message wrapped to the box and cut to fit the screen,
// between the heading and the way out, which always shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> wrapLines(const std::string& text, std::size_t width);
std::vector<std::string> errorBoxLines(const std::string& message);
// The box with those lines over the dimmed last picture.
void drawErrorBox(std::vector<uint32_t>& frame, const std::string& message);

}  // namespace platform
