// SPDX-License-Identifier: GPL-3.0-or-later
// The thunder bonus's bolt down the middle of the well, outlined then filled on one page.
#include "pictures/line_art.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "shared/state.h"

namespace game {

namespace {

// The bolt's horizontal offset; the table's x values already include it.
constexpr float BOLT_OFFSET = -5;

constexpr ArtOp BOLT_OUTLINE[] = {
    // left edge and top
    line(281, 25, 289, 58, 7),
    line(275, 86, 289, 58, 7),
    line(275, 86, 285, 124, 7),
    line(271, 181, 285, 124, 7),
    line(271, 181, 278, 272, 7),
    line(271, 352, 278, 272, 7),
    line(281, 25, 290, 0, 7),
    // right edge
    line(291, 1, 301, 1, 7),
    line(290, 26, 301, 1, 7),
    line(290, 26, 299, 58, 7),
    line(284, 86, 299, 58, 7),
    line(284, 86, 296, 126, 7),
    line(281, 181, 296, 126, 7),
    line(281, 181, 288, 277, 7),
    line(279, 354, 288, 277, 7),
    // bottom
    line(271, 352, 279, 354, 7),
};

constexpr ArtOp BOLT_BODY[] = {fill(291, 8, CALLER_COLOUR, 7)};

}  // namespace

void drawLightningBolt(int page) {
    state.drawColour = BOLT_OFFSET;
    drawArt(BOLT_OUTLINE);
    platform::setPages(page, page);
    drawArt(BOLT_BODY, page == 0 ? 4 : 6);
}

}  // namespace game
