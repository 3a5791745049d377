// SPDX-License-Identifier: GPL-3.0-or-later
// The icon is the daifuku face itself, drawn through a window that puts its
// outline into a square of dots instead of into the sprites' build rectangle.
#include "pictures/icon_picture.h"

#include <algorithm>
#include <cmath>

#include "pictures/pictures.h"
#include "platform/display.h"
#include "shared/state.h"

namespace game {

namespace {

// The face's extent in its own coordinates.
constexpr float FACE_LEFT = 205, FACE_RIGHT = 399, FACE_TOP = 121, FACE_BOTTOM = 298;
// The outline's neighbouring segments may end one unit apart; drawn at more
// than one dot per unit with lines a dot thick, such a join opens and the body's fill runs out.
constexpr float MOST_DOTS_PER_UNIT = 1;
// A red piece stands out on light and dark desktops alike.
constexpr int ICON_COLOUR = 4;
// The rows between which the body's and the eyes' fills have their seeds.
constexpr float SEEDS_TOP = 189, SEEDS_BOTTOM = 211;

float dotsPerUnitFor(int size, int scale) {
    return std::min(MOST_DOTS_PER_UNIT, size / (FACE_RIGHT - FACE_LEFT + 2)) * scale;
}

// A whole-number corner keeps whole coordinates off the halfway points between dots.
float squareCorner(float low, float high, int side, float dotsPerUnit) {
    return std::floor((low + high) / 2 - side / 2.0f / dotsPerUnit);
}

}  // namespace

std::vector<int> iconBands(int size, int scale) {
    const int side = size * scale;
    const float dotsPerUnit = dotsPerUnitFor(size, scale);
    const float top = squareCorner(FACE_TOP, FACE_BOTTOM, side, dotsPerUnit);
    auto row = [&](float y) { return static_cast<int>(std::lround((y - top) * dotsPerUnit)); };
    const int faceTop = std::max(0, row(FACE_TOP) - 1), faceBottom = std::min(side, row(FACE_BOTTOM) + scale + 1);
    const int rows = platform::SCREEN_HEIGHT;
    // Bands are whole rows of the page: the face must fit its width.
    if ((FACE_RIGHT - FACE_LEFT + 2) * dotsPerUnit > platform::SCREEN_WIDTH) return {};
    if (faceBottom - faceTop <= rows) return {std::max(0, std::min(side - rows, (faceTop + faceBottom - rows) / 2))};
    // The first band from the face's top, the last down to its bottom: both must hold the seeds.
    const int first = faceTop, last = faceBottom - rows;
    if (row(SEEDS_TOP) < last || row(SEEDS_BOTTOM) >= first + rows || last - first > rows) return {};
    return {first, last};
}

void drawIconPicture(int size, int scale, int firstRow) {
    // The play colours: the eyes' outline and pupils are colour 9 there.
    platform::setColourMode(3);
    platform::setPalette(9, 0x002);
    const int side = size * scale;
    const float dotsPerUnit = dotsPerUnitFor(size, scale);
    const float left = squareCorner(FACE_LEFT, FACE_RIGHT, side, dotsPerUnit) +
                       (side - platform::SCREEN_WIDTH) / 2 / dotsPerUnit;
    const float top = squareCorner(FACE_TOP, FACE_BOTTOM, side, dotsPerUnit) + firstRow / dotsPerUnit;
    // The window spans the whole page: 639 x 399 dot steps at this scale.
    platform::setWindow(left, top, left + 639 / dotsPerUnit, top + 399 / dotsPerUnit);
    state.drawColour = ICON_COLOUR;
    state.noFill = 0;
    // Each line as thick as one unit is at the icon's own size, so that the joins stay shut.
    state.lineBrush = static_cast<float>(scale);
    state.lineBrushStep = 1 / dotsPerUnit;
    drawDaifuku();
    state.lineBrush = 0;
}

}  // namespace game
