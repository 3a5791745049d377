// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a new best player: up to seven full-width letters or blanks,
// picked from a row of letters with the cursor keys and RETURN.
#include <string>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

// letterCursor holds -2 + 2 x cell: cells 0..25 are the letters, then delete and blank.
constexpr float CURSOR_FIRST_LETTER = -2;
// The cells after the 26 letters: -2 + 2 x 26 = 50 and -2 + 2 x 27 = 52. The next two values lie
// one step outside the row and last only until redrawMarks wraps them.
constexpr float CURSOR_DELETE = 50;
constexpr float CURSOR_BLANK = 52;
constexpr float CURSOR_LEFT_OF_FIRST = -4;
constexpr float CURSOR_RIGHT_OF_BLANK = 54;

constexpr int NAME_ROW = 14, NAME_MARK_ROW = 15, LETTER_ROW = 18, CURSOR_MARK_ROW = 19;
constexpr float FIRST_NAME_COLUMN = 32;
constexpr float NAME_FULL_COLUMN = 46;  // seven letters typed

// Ranks here run from 1 to 10, so forms such as 21st need no case.
const char* rankSuffix(int rank) {
    switch (rank) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

void printAt(int row, float column, const std::string& text) {
    locate(row, int(column));
    printText(text);
}

void drawScreen() {
    const int rank = int(state.newRank);
    clearScreen();
    setTextColour(6);
    locate(7, 20);
    printText(sj("   ★★★ ＲＡＮＫ　ＩＮ　！！★★★"));
    setTextColour(3);
    locate(10, 28);
    printNumber(state.newRank);
    printTextNoNewline(rankSuffix(rank));
    printTextNoNewline("     ");
    printNumber(state.score);
    printTextNoNewline("    ");
    printNumber(state.bestLevel[rank]);
    printText("");
    setTextColour(7);
    // Underline along the bottom dot row of the name's text row.
    setWindow(0, 0, 80, 25);
    // Text columns count from 1 and x from 0: column 32 starts at x = 31, and seven letters of two
    // columns each end at x = 45.
    drawLine(31, 14, 45.5, 14, 7);
    locate(LETTER_ROW, 1);
    printText(sj("           ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ←→    "));
}

void chirp() {
    for (float f = 100; f <= 500; f += 20) sound(f, 0.1f);
}

// Name and nameColumn change together, two bytes for two columns, so an empty name means column 32
// and delete then does nothing.
void actOnCell() {
    std::string& name = state.bestName[int(state.newRank)];
    if (state.letterCursor == CURSOR_DELETE) {
        if (!name.empty()) {
            state.nameColumn -= 2;
            printAt(NAME_ROW, state.nameColumn, "  ");
            // Letters and blanks are both two bytes, so this removes exactly one of either.
            name.erase(name.size() - 2);
        }
    } else if (state.letterCursor == CURSOR_BLANK) {
        state.nameColumn += 2;
        printAt(NAME_ROW, state.nameColumn, "  ");
        name += "  ";
    } else {
        // Cursor -2 gives index 0 and 48 gives 25.
        const std::string& letter = state.nameLetters[int((state.letterCursor + 2) / 2)];
        printAt(NAME_ROW, state.nameColumn, letter);
        name += letter;
        state.nameColumn += 2;
    }
}

// Wrapping comes first, so the cursor is back within -2 to 52 before actOnCell can use it as an
// index.
void redrawMarks() {
    if (state.letterCursor == CURSOR_LEFT_OF_FIRST) {
        // The mark stands at cursor + 14. After a wrap the old one, at 12 or 66, is no neighbour
        // of the new one and must be wiped separately.
        printAt(CURSOR_MARK_ROW, 12, "  ");
        state.letterCursor = CURSOR_BLANK;
    }
    if (state.letterCursor == CURSOR_RIGHT_OF_BLANK) {
        printAt(CURSOR_MARK_ROW, 66, "  ");
        state.letterCursor = CURSOR_FIRST_LETTER;
    }
    setTextColour(6);
    // A key moves the cursor by one cell at most, so blanking both neighbours removes the old mark
    // without remembering where it was.
    printAt(CURSOR_MARK_ROW, state.letterCursor + 12, "  ");
    printAt(CURSOR_MARK_ROW, state.letterCursor + 16, "  ");
    printAt(CURSOR_MARK_ROW, state.letterCursor + 14, sj("△"));
    printAt(NAME_MARK_ROW, state.nameColumn - 2, "  ");
    printAt(NAME_MARK_ROW, state.nameColumn + 2, "  ");
    printAt(NAME_MARK_ROW, state.nameColumn, sj("▲"));
}

}  // namespace

void fillLetterTable() {
    const std::string letters = sj("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ");
    for (int cell = 0; cell < 26; ++cell) state.nameLetters[cell] = letters.substr(2 * cell, 2);
}

void enterName() {
    // With the play keys off the cursor keys arrive through inkey.
    for (int key : {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5}) keyOff(key);
    // The shift in the table left the displaced player's name in this slot.
    state.bestName[int(state.newRank)].clear();
    drawScreen();
    state.letterCursor = CURSOR_FIRST_LETTER;
    state.nameColumn = FIRST_NAME_COLUMN;
    fillLetterTable();
    flushKeyboard();

    for (;;) {
        const std::string key = inkey();
        // Leaving early keeps what has been typed so far, possibly an empty name.
        if (key == KEY_TEXT_ESC) return;
        if (key == KEY_TEXT_LEFT) {
            sound(2000, 0.3f);
            state.letterCursor -= 2;
        } else if (key == KEY_TEXT_RIGHT) {
            sound(2000, 0.3f);
            state.letterCursor += 2;
        } else if (key == KEY_TEXT_RETURN) {
            chirp();
            actOnCell();
        }
        // The seventh character ends the entry without a further key: 32 + 7 x 2 = 46.
        if (state.nameColumn == NAME_FULL_COLUMN) return;
        if (state.nameColumn < FIRST_NAME_COLUMN) state.nameColumn = FIRST_NAME_COLUMN;
        redrawMarks();
    }
}

}  // namespace game
