// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window host draws itself over the machine's picture (its menu, its
// messages, the replay's bar): text in the game's own 16-dot characters and the
// text layer's colours, boxes, a dimmed picture. No SDL here.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The text layer's eight colours (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 yellow, 7 white) as 0xRRGGBB.
uint32_t textColour(int code);

// `text` (ASCII and Shift-JIS) with its top left corner at dot (x, y) of a
// 640 x 400 frame, in `ink`; what falls off the frame is left out. The
// number of columns drawn. `size` 2 draws each dot as two by two.
int drawHostText(std::vector<uint32_t>& frame, int x, int y, const std::string& text, uint32_t ink, int size = 1);
// A filled box, cut to the frame.
void fillBox(std::vector<uint32_t>& frame, int x, int y, int width, int height, uint32_t colour);
// A quarter as bright: the game's picture behind a pause.
void dimFrame(std::vector<uint32_t>& frame);
// `text` cut to `columns`, its end marked with "..." when cut.
std::string fitColumns(const std::string& text, std::size_t columns);

}  // namespace platform
