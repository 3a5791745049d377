// SPDX-License-Identifier: GPL-3.0-or-later
// The fire block of the fire bonus: flames over an orange base, drawn for its sprite.
#include "pictures/line_art.h"
#include "pictures/pictures.h"

namespace game {

namespace {

constexpr ArtOp FIRE_BLOCK[] = {
    // left, bottom and right sides of the block
    line(200, 133, 200, 299, 4),
    line(200, 299, 400, 299, 4),
    line(400, 127, 400, 299, 4),
    // outline of the base
    line(218, 258, 238, 210, 4),
    line(238, 210, 254, 253, 4),
    line(254, 253, 265, 228, 4),
    line(265, 228, 290, 195, 4),
    line(290, 195, 290, 237, 4),
    line(290, 237, 304, 266, 4),
    line(304, 266, 313, 233, 4),
    line(313, 233, 325, 215, 4),
    line(325, 215, 328, 260, 4),
    line(328, 260, 347, 222, 4),
    line(347, 222, 355, 197, 4),
    line(355, 197, 357, 236, 4),
    line(357, 236, 359, 265, 4),
    line(359, 266, 377, 223, 4),
    line(378, 223, 379, 266, 4),
    line(379, 266, 400, 206, 4),
    line(200, 209, 216, 258, 4),
    line(215, 256, 219, 257, 4),
    fill(287, 280, 6, 4),
    // middle flames
    line(200, 191, 230, 156, 4),
    line(230, 156, 230, 194, 4),
    line(231, 194, 254, 156, 4),
    line(254, 156, 257, 195, 4),
    line(257, 195, 284, 149, 4),
    line(281, 177, 284, 149, 4),
    line(281, 177, 292, 191, 4),
    line(292, 191, 321, 155, 4),
    line(321, 155, 326, 182, 4),
    line(325, 183, 339, 201, 4),
    line(339, 201, 360, 148, 4),
    line(359, 148, 366, 202, 4),
    line(366, 202, 383, 153, 4),
    // flame tips along the top
    line(200, 133, 217, 111, 4),
    line(217, 111, 229, 133, 4),
    line(229, 133, 237, 142, 4),
    line(238, 142, 239, 118, 4),
    line(239, 118, 246, 106, 4),
    line(246, 106, 255, 141, 4),
    line(255, 141, 271, 114, 4),
    line(271, 114, 274, 136, 4),
    line(274, 136, 294, 110, 4),
    line(294, 110, 299, 141, 4),
    line(299, 141, 318, 109, 4),
    line(318, 109, 331, 149, 4),
    line(331, 149, 342, 131, 4),
    line(342, 131, 350, 109, 4),
    line(383, 153, 399, 192, 4),
    line(349, 110, 370, 150, 4),
    line(370, 150, 381, 112, 4),
    line(381, 112, 399, 133, 4),
    // tips in red, the middle flames in orange
    fill(350, 120, 4, 4),
    fill(385, 120, 4, 4),
    fill(255, 215, 14, 4),
    fill(311, 209, 14, 4),
    fill(297, 163, 4, 4),
};

}  // namespace

void drawFireBlock() {
    setSpriteWindow();
    drawArt(FIRE_BLOCK);
}

}  // namespace game
