// SPDX-License-Identifier: GPL-3.0-or-later
// The level select: EASY, NORMAL or HARD before every game.
#include <string>

#include "platform/display.h"
#include "platform/misc.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

struct LevelChoice {
    const char* word;
    int column;
    float level;
};

constexpr LevelChoice CHOICES[] = {
    {"ＥＡＳＹ", 15, 0},
    {"ＮＯＲＭＡＬ", 31, 3},
    {"ＨＡＲＤ", 50, 5},
};
constexpr int FIRST_CHOICE = 0;
constexpr int LAST_CHOICE = 2;
constexpr int START_CHOICE = 1;
constexpr int WORD_ROW = 12;
constexpr int HIGHLIGHTED = 6;
constexpr int NOT_HIGHLIGHTED = 1;

// The words in Shift-JIS, converted once: they are printed on every pass of the key loop.
const std::string& choiceWord(int i) {
    static const std::string words[] = {sj(CHOICES[0].word), sj(CHOICES[1].word), sj(CHOICES[2].word)};
    return words[i];
}

void drawChoices() {
    for (int i = FIRST_CHOICE; i <= LAST_CHOICE; ++i) {
        setTextColour(i == state.levelChoice ? HIGHLIGHTED : NOT_HIGHLIGHTED);
        locate(WORD_ROW, CHOICES[i].column);
        printText(choiceWord(i));
    }
    static const std::string levelWord = "LEVEL", nothing;
    setTextColour(2);
    locate(14, 33);
    printTextNoNewline(levelWord);
    printNumber(state.level);
    printText(nothing);
}

}  // namespace

void selectLevel() {
    setScreenMode(MODE_OVERLAY_TEXT);
    state.levelChoice = START_CHOICE;
    flushKeyboard();
    locate(7, 25);
    printText(sj("ＳＥＬＥＣＴ 　ＬＥＶＥＬ"));
    setTextColour(3);
    locate(17, 17);
    printText(sj("[RETURN]･･･START     [←] , [→]･･･SELECT"));

    for (;;) {
        std::string key = inkey();
        if (key == KEY_TEXT_RETURN) break;
        if (key == KEY_TEXT_LEFT) {
            if (state.levelChoice != FIRST_CHOICE) state.levelChoice -= 1;
        } else if (key == KEY_TEXT_RIGHT) {
            if (state.levelChoice != LAST_CHOICE) state.levelChoice += 1;
        }
        state.level = CHOICES[static_cast<int>(state.levelChoice)].level;
        drawChoices();
        // How long the player stays here decides which pieces the game deals.
        platform::random();
    }
    flushKeyboard();
}

}  // namespace game
