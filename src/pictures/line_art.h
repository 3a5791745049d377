// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures as data: ordered lists of lines and flood fills in the world
// coordinates of whatever window is in force, drawn by one small interpreter.
#include <cstddef>

namespace game {

// A colour that the caller supplies when the picture is drawn (the daifuku's
// body takes drawColour).
constexpr int CALLER_COLOUR = -1;

struct ArtOp {
    enum Kind { Line, Fill } kind;
    float x1, y1, x2, y2;  // a line's ends; a fill's seed is (x1, y1)
    int colour;            // line colour, or a fill's paint colour
    int border;            // a fill's border colour (unused by lines)
};

constexpr ArtOp line(float x1, float y1, float x2, float y2, int colour) {
    return ArtOp{ArtOp::Line, x1, y1, x2, y2, colour, 0};
}
constexpr ArtOp fill(float x, float y, int paintColour, int borderColour) {
    return ArtOp{ArtOp::Fill, x, y, 0, 0, paintColour, borderColour};
}

// Draws the operations in order; CALLER_COLOUR stands for `callerColour`.
void drawArt(const ArtOp* ops, std::size_t count, int callerColour = 0);

template <std::size_t N>
void drawArt(const ArtOp (&ops)[N], int callerColour = 0) {
    drawArt(ops, N, callerColour);
}

// The window in which the piece and fire pictures fall into the sprites'
// build rectangle: (-1500 + s, -1200)-(2500 + s, 1400) with the shift s.
void setSpriteWindow();

}  // namespace game
