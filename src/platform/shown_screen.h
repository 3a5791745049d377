// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen as the player sees it, read from both the pages and the text: the
// composed picture a host shows, and its hash a replay checks.
// Above the display and the text grids.
#include <cstdint>
#include <vector>

namespace platform {

// The composed picture as the player sees it: shown page through the palette
// with the overlay text layer on top; 0xRRGGBB per dot, 640 x 400.
void composeFrame(std::vector<uint32_t>& rgb);

// The shown picture's hash (visible page, palette, modes, overlay text).
uint64_t shownPictureHash();
// The next hash is taken afresh, not from the one kept for an unchanged
// picture nor from the bands of a page kept as they were.
void forgetShownPictureHash();

}  // namespace platform
