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
// The face's middle goes to the page's: drawn larger than the icon, it still fits the page.
constexpr float PAGE_MIDDLE_X = 320, PAGE_MIDDLE_Y = 200;

}  // namespace

void drawIconPicture(int size, int scale) {
    // The play colours: the eyes' outline and pupils are colour 9 there.
    platform::setColourMode(3);
    platform::setPalette(9, 0x002);
    const float iconDotsPerUnit = std::min(MOST_DOTS_PER_UNIT, size / (FACE_RIGHT - FACE_LEFT + 2));
    const float dotsPerUnit = iconDotsPerUnit * scale;
    // A whole-number corner keeps whole coordinates off the halfway points between dots.
    const float left = std::floor((FACE_LEFT + FACE_RIGHT) / 2 - PAGE_MIDDLE_X / dotsPerUnit);
    const float top = std::floor((FACE_TOP + FACE_BOTTOM) / 2 - PAGE_MIDDLE_Y / dotsPerUnit);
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
