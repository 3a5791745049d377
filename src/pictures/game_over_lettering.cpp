// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-drawn words GAME OVER, underlined with an arrow.
#include "pictures/line_art.h"
#include "pictures/pictures.h"

namespace game {

namespace {

constexpr ArtOp LETTERING[] = {
    // G
    line(113, 146, 131, 185, 6),
    line(76, 219, 113, 146, 6),
    line(75, 219, 109, 243, 6),
    line(109, 243, 121, 223, 6),
    line(108, 217, 134, 231, 6),
    // A
    line(141, 243, 178, 145, 6),
    line(178, 147, 187, 230, 6),
    line(152, 217, 186, 206, 6),
    // M
    line(195, 238, 217, 144, 6),
    line(217, 144, 227, 186, 6),
    line(227, 186, 250, 165, 6),
    line(250, 165, 251, 227, 6),
    // E
    line(261, 233, 274, 143, 6),
    line(272, 161, 302, 195, 6),
    line(269, 204, 291, 203, 6),
    line(263, 233, 301, 236, 6),
    // O
    line(318, 177, 345, 150, 6),
    line(318, 177, 325, 233, 6),
    line(325, 233, 354, 238, 6),
    line(354, 238, 372, 188, 6),
    line(343, 151, 372, 188, 6),
    // V
    line(377, 147, 394, 235, 6),
    line(394, 235, 421, 194, 6),
    // E
    line(430, 235, 443, 154, 6),
    line(442, 196, 470, 208, 6),
    line(433, 231, 470, 233, 6),
    // R
    line(482, 236, 492, 160, 6),
    line(493, 161, 534, 179, 6),
    line(496, 212, 533, 179, 6),
    line(506, 204, 526, 239, 6),
    // top bar of the second E, and the small stroke between V and E
    line(442, 168, 475, 159, 6),
    line(405, 185, 422, 177, 6),
    line(422, 177, 429, 201, 6),
    // the underline and its arrow head
    line(38, 251, 579, 251, 3),
    line(564, 229, 593, 251, 6),
    line(578, 279, 593, 251, 6),
};

}  // namespace

void drawGameOverLettering() { drawArt(LETTERING); }

}  // namespace game
