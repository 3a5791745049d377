// SPDX-License-Identifier: GPL-3.0-or-later
// The title (lettering, tune, scroll) and the instructions that follow it.
#include "pictures/line_art.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

constexpr int ARROW = 3;
constexpr int LETTERS = 7;

// The lettering in world units of whatever window is in force. In the title
// window it fills the upper half of the screen; the play screen draws it small
// as a logo. Listed in drawing order.
constexpr ArtOp TITLE_LETTERING[] = {
    // The arrow's shaft, running between the two words.
    line(47, 193, 583, 193, ARROW),
    // PUFFY, leaning right like the word below: P with a pointed bowl...
    line(65, 185, 89, 105, LETTERS),
    line(89, 105, 133, 105, LETTERS),
    line(133, 105, 138, 125, LETTERS),
    line(138, 125, 123, 145, LETTERS),
    line(123, 145, 77, 145, LETTERS),
    // ...U with a cut lower-left corner...
    line(174, 105, 154, 172, LETTERS),
    line(154, 172, 163, 185, LETTERS),
    line(163, 185, 198, 185, LETTERS),
    line(198, 185, 222, 105, LETTERS),
    // ...F, F...
    line(232, 185, 256, 105, LETTERS),
    line(256, 105, 300, 105, LETTERS),
    line(246, 140, 284, 140, LETTERS),
    line(305, 185, 329, 105, LETTERS),
    line(329, 105, 373, 105, LETTERS),
    line(319, 140, 357, 140, LETTERS),
    // ...and Y.
    line(395, 185, 407, 145, LETTERS),
    line(407, 145, 399, 105, LETTERS),
    line(407, 145, 447, 105, LETTERS),
    // WORLD, with the arrow's head drawn in the middle of it.
    line(153, 204, 171, 270, LETTERS),
    line(171, 270, 191, 221, LETTERS),
    line(191, 221, 213, 272, LETTERS),
    line(213, 272, 231, 202, LETTERS),
    line(287, 272, 306, 222, LETTERS),
    line(282, 198, 306, 222, LETTERS),
    line(253, 220, 282, 198, LETTERS),
    line(391, 273, 414, 198, LETTERS),
    line(392, 273, 450, 273, LETTERS),
    line(555, 163, 583, 193, ARROW),
    line(561, 224, 583, 193, ARROW),
    line(305, 273, 331, 198, LETTERS),
    line(331, 198, 379, 198, LETTERS),
    line(379, 198, 384, 220, LETTERS),
    line(367, 238, 384, 220, LETTERS),
    line(337, 238, 367, 238, LETTERS),
    line(348, 238, 368, 272, LETTERS),
    line(466, 277, 485, 199, LETTERS),
    line(486, 199, 525, 207, LETTERS),
    line(525, 207, 532, 247, LETTERS),
    line(521, 272, 533, 248, LETTERS),
    line(465, 278, 521, 272, LETTERS),
    line(235, 271, 252, 222, LETTERS),
    line(235, 271, 288, 271, LETTERS),
};
static_assert(sizeof TITLE_LETTERING / sizeof TITLE_LETTERING[0] == 43);

struct PlacedText {
    int row, column, colour;
    const char* utf8;
};

constexpr PlacedText TITLE_TEXTS[] = {
    {18, 18, 6, "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"},
    {21, 20, 3, "[ESC] ･･･ EXIT       [ANYKEY]･･･START"},
    {1, 70, 6, "Ver,1.25"},
};

// Colour -1: printed in the colour already in force.
constexpr PlacedText INSTRUCTION_TEXTS[] = {
    {6, 16, -1, " [F･5]･･･TURN     [←]･･･LEFT  [→]･･･RIGHT "},
    {8, 16, -1, "                          [↓]･･･DOUN"},
    {12, 10, 7, "YOU MUST COLLECT THAT SAME COLOR PUFFY_DAIFUKU WHICH LIKE THIS"},
    // Four in a column and four in a row: the lines the sentence means.
    {15, 30, 6, "■"},
    {16, 30, -1, "■"},
    {17, 30, -1, "■           ■■■■ "},
    {18, 30, -1, "■"},
    {22, 15, 14, "[ESC]･･･ SPEAD SELECT      [ANYKEY]･･･ GAME START"},
};

template <std::size_t N>
void printTexts(const PlacedText (&texts)[N]) {
    for (const PlacedText& t : texts) {
        if (t.colour >= 0) setTextColour(t.colour);
        locate(t.row, t.column);
        printText(sj(t.utf8));
    }
}

// Each text row on row 25 scrolls the page up 16 dots; 23 of them move the
// lettering and its texts off the top.
constexpr int SCROLL_ROWS = 23;

}  // namespace

void drawTitleLettering() { drawArt(TITLE_LETTERING); }

void playTitleTune() {
    playMml("MFO1L8T120MS");
    playMml("CGCG");
    playMml("O0B-O1FO0B-O1F");
}

void showTitle() {
    setScreenMode(MODE_BITMAP_TEXT);
    setWindow(0, 50, 630, 450);
    clearScreen();
    state.logoOnly = 0;
    flushKeyboard();
    drawTitleLettering();
    printTexts(TITLE_TEXTS);

    // The key is looked at only between phrases, so the tune always plays whole.
    std::string key;
    while (key.empty()) {
        playTitleTune();
        key = inkey();
        if (key == KEY_TEXT_ESC) showEnding();
    }
    flushKeyboard();
    playMml("L4G");

    for (int i = 0; i < SCROLL_ROWS; ++i) {
        locate(TEXT_ROWS, 1);
        printText("");
    }
    printTexts(INSTRUCTION_TEXTS);
    flushKeyboard();

    if (waitForKey() == KEY_TEXT_ESC) {
        selectSpeed();
        return;
    }
    clearScreen();
    setTextColour(7);
}

}  // namespace game
