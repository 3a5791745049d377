// SPDX-License-Identifier: GPL-3.0-or-later
// The ten best results with name, level and date, kept in "PUFFY_W.DAT":
// loaded for the hi-score and for every update, shown after every game and
// written back after every game, merged with another copy's table when that
// one saved in between.
#include "platform/display.h"
#include "platform/misc.h"
#include "platform/record_file.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "records/records.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace game {

using namespace platform;

namespace {

constexpr const char* BEST_PLAYERS_FILE = "PUFFY_W.DAT";
constexpr int TABLE_SIZE = 10;  // a score that ranks nowhere leaves newRank at 11

// Screen columns of the table and their colours; every field of the new row is yellow.
constexpr int POSITION_COLUMN = 10, DATE_COLUMN = 15, NAME_COLUMN = 30, SCORE_COLUMN = 50, LEVEL_COLUMN = 60;
constexpr int POSITION_COLOUR = 3, DATE_COLOUR = 5, NAME_COLOUR = 3, SCORE_COLOUR = 2, LEVEL_COLOUR = 2;
constexpr int NEW_ROW_COLOUR = 6;

void copyEntry(int from, int to) {
    state.bestScore[to] = state.bestScore[from];
    state.bestLevel[to] = state.bestLevel[from];
    state.bestDate[to] = state.bestDate[from];
    state.bestName[to] = state.bestName[from];
}

// The first position whose score the new one equals or beats gets the new
// result; that entry and all below it move down one place, so equal scores
// keep every old result and the newest of them stands first.
void findRank() {
    state.rankedIn = 0;
    for (state.newRank = 1; state.newRank <= TABLE_SIZE; ++state.newRank) {
        if (state.bestScore[int(state.newRank)] <= state.score) {
            state.rankedIn = 1;
            state.insertAt = state.newRank;
            // The shift stops above insertAt: that place is filled with the new result next.
            for (state.shiftIndex = TABLE_SIZE; state.shiftIndex > state.insertAt; --state.shiftIndex)
                copyEntry(int(state.shiftIndex) - 1, int(state.shiftIndex));
            return;
        }
    }
}

// Another copy of the game saved its table after this one loaded it: this
// game's result, if it ranked, goes into the table as it now is, ranked by the
// same rule, so both results are kept and the table shown is the merged one.
void mergeWithTableOnDisk() {
    const bool ranked = state.rankedIn == 1;
    const int rank = ranked ? int(state.newRank) : 0;
    const std::string name = state.bestName[rank], date = state.bestDate[rank];
    loadBestPlayers();
    state.newRank = TABLE_SIZE + 1;
    if (!ranked) return;
    findRank();
    if (state.rankedIn == 1) {
        const int at = int(state.newRank);
        state.bestScore[at] = state.score;
        state.bestLevel[at] = state.level;
        state.bestDate[at] = date;
        state.bestName[at] = name;
    }
}

void saveBestPlayers() {
    // Looks without a poll point: a table nobody else changed is saved as before.
    if (fileChangedSinceRead(BEST_PLAYERS_FILE)) mergeWithTableOnDisk();
    openForOutput(BEST_PLAYERS_FILE);
    for (int i = 1; i <= TABLE_SIZE; ++i)
        writeRecordFields({state.bestScore[i], state.bestLevel[i], state.bestName[i], state.bestDate[i]});
    closeAll();
}

void printField(int row, int column, int colour, bool newRow) {
    locate(row, column);
    setTextColour(newRow ? NEW_ROW_COLOUR : colour);
}

}  // namespace

void loadBestPlayers() {
    // A missing or short file stops the program with the file channel's report.
    openForInput(BEST_PLAYERS_FILE);
    for (int i = 1; i <= TABLE_SIZE; ++i) {
        readField(state.bestScore[i]);
        readField(state.bestLevel[i]);
        readField(state.bestName[i]);
        readField(state.bestDate[i]);
    }
    closeAll();
}

void updateBestPlayers() {
    loadBestPlayers();
    findRank();
    if (state.rankedIn == 1) {
        const int rank = int(state.newRank);
        state.bestScore[rank] = state.score;
        state.bestLevel[rank] = state.level;
        state.bestDate[rank] = dateString();
        enterName();
    }
    // Saved before the table is shown, so that leaving on the table screen
    // (STOP, or closing the window) keeps the result just entered.
    saveBestPlayers();  // also when nothing changed
    showBestPlayers();
}

void showBestPlayers() {
    clearScreen();
    setTextColour(6);
    locate(2, 17);
    printText(sj("  ★★★ ＢＥＳＴ　ＰＬＡＹＥＲＳ ★★★"));
    for (int i = 1; i <= TABLE_SIZE; ++i) {
        const int row = 2 * i + 3;
        const bool newRow = float(i) == state.newRank;
        printField(row, POSITION_COLUMN, POSITION_COLOUR, newRow);
        printFormatted("##", float(i));
        printField(row, DATE_COLUMN, DATE_COLOUR, newRow);
        printText(state.bestDate[i]);
        printField(row, NAME_COLUMN, NAME_COLOUR, newRow);
        printText(state.bestName[i]);
        printField(row, SCORE_COLUMN, SCORE_COLOUR, newRow);
        printFormatted("#######", state.bestScore[i]);
        printField(row, LEVEL_COLUMN, LEVEL_COLOUR, newRow);
        printFormatted("#####", state.bestLevel[i]);
    }
    flushKeyboard();
    waitForKey();
}

}  // namespace game
