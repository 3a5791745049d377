// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed parts of the play screen: the well and its column lines, the side
// panel with its six boxes, and the panel's labels and numbers.
#include "game/game.h"
#include "platform/display.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "shared/state.h"
#include "shared/well.h"

namespace game {

using namespace platform;

namespace {

struct Box {
    float x1, y1, x2, y2;
};

// Next pair, level, hi-score, score, thunder gauge, fire gauge.
constexpr Box PANEL_BOXES[] = {
    {30, 10, 140, 120},  {40, 125, 130, 145}, {30, 175, 140, 195},
    {30, 225, 140, 245}, {35, 280, 75, 390},  {95, 280, 135, 390},
};

void printAt(int row, int column, const char* utf8) {
    locate(row, column);
    printText(sj(utf8));
}

void printFormattedAt(int row, int column, const char* format, float value) {
    locate(row, column);
    printFormatted(format, value);
}

}  // namespace

void drawPlayScreen() {
    setPanelWindow();
    const float wellRight = 400;
    const float gridStep = (wellRight - 200) / 6;
    fillBox(200, 0, wellRight, 400, 9);
    fillBox(20, 0, 150, 400, 9);
    // The running sum in single precision passes 400 after the sixth line, so
    // the well's right edge is left to the outline.
    for (float gridX = 200; gridX <= wellRight; gridX = gridX + gridStep) drawLine(gridX, 0, gridX, 400, 1);
    drawBox(200, 0, wellRight, 400, 6);
    drawBox(20, 0, 150, 400, 6);
    for (const Box& box : PANEL_BOXES) {
        fillBox(box.x1, box.y1, box.x2, box.y2, 0);
        drawBox(box.x1, box.y1, box.x2, box.y2, 6);
    }
    loadBestPlayers();
    printAt(9, 12, "LEVEL");
    printFormattedAt(9, 20, "###", state.level);
    printFormattedAt(12, 17, "#######", state.bestScore[1]);
    printFormattedAt(15, 17, "#######", state.score);
    printAt(11, 12, "  HI-SCORE ");
    printAt(14, 12, " YOUR-SCORE");
    printAt(17, 10, "thunder   fire");
    printAt(5, 13, "turn axis");
}

}  // namespace game
