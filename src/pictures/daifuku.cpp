// SPDX-License-Identifier: GPL-3.0-or-later
// The daifuku face: the piece picture and, unfilled, the play screen's decoration.
#include "pictures/line_art.h"
#include "pictures/pictures.h"
#include "shared/state.h"

namespace game {

namespace {

// Moves the face from its own coordinates into the sprites' build rectangle.
constexpr float PIECE_SHIFT = 90;

constexpr ArtOp FACE_OUTLINE[] = {
    line(265, 122, 297, 121, CALLER_COLOUR), line(237, 138, 266, 122, CALLER_COLOUR),
    line(213, 166, 238, 138, CALLER_COLOUR), line(205, 205, 213, 166, CALLER_COLOUR),
    line(205, 205, 208, 250, CALLER_COLOUR), line(208, 250, 230, 288, CALLER_COLOUR),
    line(230, 288, 278, 296, CALLER_COLOUR), line(278, 297, 331, 297, CALLER_COLOUR),
    line(331, 298, 377, 290, CALLER_COLOUR), line(377, 290, 397, 251, CALLER_COLOUR),
    line(397, 251, 399, 200, CALLER_COLOUR), line(387, 158, 399, 200, CALLER_COLOUR),
    line(354, 130, 387, 158, CALLER_COLOUR), line(332, 122, 354, 130, CALLER_COLOUR),
    line(296, 121, 332, 122, CALLER_COLOUR),
};

constexpr ArtOp FACE_BODY[] = {fill(295, 211, CALLER_COLOUR, CALLER_COLOUR)};

// Eyes and pupils are the same in every colour of piece, filled or not.
constexpr ArtOp EYES[] = {
    // left eye and its white
    line(275, 177, 284, 192, 9),
    line(254, 172, 275, 177, 9),
    line(234, 178, 254, 172, 9),
    line(226, 197, 234, 178, 9),
    line(226, 197, 230, 217, 9),
    line(230, 217, 253, 227, 9),
    line(253, 227, 276, 221, 9),
    line(276, 221, 287, 206, 9),
    line(284, 191, 287, 206, 9),
    fill(254, 189, 7, 9),
    // right eye and its white
    line(330, 195, 339, 178, 9),
    line(339, 178, 356, 173, 9),
    line(356, 173, 379, 178, 9),
    line(379, 178, 389, 193, 9),
    line(382, 213, 389, 193, 9),
    line(366, 223, 382, 213, 9),
    line(341, 220, 366, 223, 9),
    line(332, 211, 341, 220, 9),
    line(330, 195, 332, 211, 9),
    fill(358, 208, 7, 9),
    // pupils, left then right, then both filled
    line(249, 191, 257, 195, 9),
    line(249, 191, 251, 183, 9),
    line(251, 183, 262, 183, 9),
    line(262, 183, 264, 189, 9),
    line(256, 195, 264, 189, 9),
    line(350, 211, 359, 215, 9),
    line(350, 204, 350, 211, 9),
    line(350, 204, 357, 201, 9),
    line(357, 201, 363, 206, 9),
    line(362, 211, 363, 206, 9),
    line(356, 214, 362, 211, 9),
    fill(256, 190, 9, 9),
    fill(356, 209, 9, 9),
};

}  // namespace

void drawDaifuku() {
    const int colour = static_cast<int>(state.drawColour);
    drawArt(FACE_OUTLINE, colour);
    if (state.noFill == 0) drawArt(FACE_BODY, colour);
    drawArt(EYES);
}

void drawPieceImage() {
    state.noFill = 0;
    state.pieceShift = PIECE_SHIFT;
    setSpriteWindow();
    drawDaifuku();
}

}  // namespace game
