// SPDX-License-Identifier: GPL-3.0-or-later
// The main sequence: what the set-up installs and leaves behind, the level's
// start values, the STOP key during a game, the restart after "play again",
// and what the variable reset keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/effects.h"
#include "game/game.h"
#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "screen_probe.h"
#include "shared/restart.h"
#include "shared/state.h"
#include "platform/machine.h"

namespace {

using namespace platform;
using game::state;
using probe::MS;
using probe::SECOND;

class ProgramTest : public MachineFixture {
protected:
    // The way from the title through the instructions into the level select,
    // starting at `from`; `levelKeys` are typed there before RETURN. The game
    // starts a little after from + 3.5 s.
    void pressIntoAGame(int64_t from, const std::vector<std::string>& levelKeys = {}) {
        host.pressAt(from + 1 * SECOND, "SPACE");
        host.pressAt(from + 3 * SECOND, "A");
        int64_t at = from + 3200 * MS;
        for (const std::string& key : levelKeys) host.pressAt(at += 50 * MS, key);
        host.pressAt(from + 3500 * MS, "RETURN");
    }

    static int row(const std::vector<std::string>& lines, const std::string& utf8) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(utf8) != std::string::npos) return static_cast<int>(i) + 1;
        return 0;
    }
};

TEST_F(ProgramTest, SetUpInstallsThePlayKeysHeldTheTimerOnAndItsColours) {
    // What colour mode 3 alone gives; the set-up changes three entries of it.
    setColourMode(3);
    uint16_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = display().palette[i];
    palette[14] = 0xD61;
    palette[5] = 0xC1F;
    palette[9] = 0x002;
    resetDisplay();
    // The level select leaves its texts and text colour 2 behind.
    locate(7, 25);
    printText(sj("ＳＥＬＥＣＴ 　ＬＥＶＥＬ"));
    setTextColour(2);
    game::clearVariables();
    state.level = 3;
    game::setUpGame();

    const struct {
        const char* name;
        int key;
        Handler handler;
    } heldKeys[] = {{"left", KEY_LEFT, game::onLeftKey},
                    {"right", KEY_RIGHT, game::onRightKey},
                    {"down", KEY_DOWN, game::onDownKey},
                    {"f5", KEY_F5, game::onTurnKey}};
    for (const auto& k : heldKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(eventSource(k.key).handler, k.handler);
        EXPECT_TRUE(eventSource(k.key).held);
        EXPECT_FALSE(eventSource(k.key).pending);
    }
    EXPECT_EQ(eventSource(KEY_UP).handler, nullptr);
    EXPECT_EQ(timerSource().handler, game::playTuneStep);
    EXPECT_TRUE(timerSource().on);
    EXPECT_FALSE(timerSource().held);

    for (int i = 0; i < 16; ++i) EXPECT_EQ(display().palette[i], palette[i]) << "entry " << i;

    // The level select's texts are gone; the labels are white.
    const auto lines = probe::dumpLines();
    EXPECT_EQ(lines[6], "");
    const TextGrid& grid = textState().overlay;
    for (auto [r, c] : {std::pair{9, 12}, {9, 22}, {12, 23}, {11, 14}, {14, 13}, {17, 10}, {5, 13}})
        EXPECT_EQ(probe::colourAt(grid, r, c), 7) << "row " << r << " column " << c;

    // The game starts on page 0 shown and drawn, in the play window, with kind 1 waiting.
    EXPECT_EQ(display().activePage, 0);
    EXPECT_EQ(display().visiblePage, 0);
    EXPECT_EQ(display().xa, -203);
    EXPECT_EQ(display().ya, -1);
    EXPECT_EQ(display().xb, 800);
    EXPECT_EQ(display().yb, 400);
    EXPECT_EQ(state.nextKind, 1);
    // A play key pressed now waits for the first key window.
    platform::KeyPress left;
    ASSERT_TRUE(keyPressForName("LEFT", left));
    hostPress(left);
    pollEvents();
    EXPECT_TRUE(eventSource(KEY_LEFT).pending);
    EXPECT_EQ(keyBufferCount(), 0);
}

TEST_F(ProgramTest, TheChosenLevelGivesTheFallDelayAndTheTimerTones) {
    const struct { float level, fallDelay, toneLength; } cases[] = {{0, 3, 1}, {3, 2, 1}, {5, 0, 1}, {1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        game::clearVariables();
        state.level = c.level;
        game::setUpGame();
        EXPECT_EQ(state.fallDelay, c.fallDelay);
        EXPECT_EQ(state.toneLength, c.toneLength);
        EXPECT_EQ(state.level, c.level);
    }
}

TEST_F(ProgramTest, EveryLevelStartsWithAYellowPairFallingAndTheNextPairInTheBox) {
    const struct {
        const char* name;
        std::vector<std::string> keys;
        float level, fallDelay;
        const char* levelField;
    } cases[] = {{"EASY", {"LEFT", "LEFT"}, 0, 3, "  0"},
                 {"NORMAL", {}, 3, 2, "  3"},
                 {"HARD", {"RIGHT"}, 5, 0, "  5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessHost run{"2026-12-21"};
        setHost(&run);
        resetMachine();
        game::clearVariables();
        run.pressAt(1 * SECOND, "SPACE");
        run.pressAt(3 * SECOND, "A");
        int64_t at = 3200 * MS;
        for (const std::string& key : c.keys) run.pressAt(at += 50 * MS, key);
        run.pressAt(3500 * MS, "RETURN");
        // Shortly after the start the first pair is still in the top rows.
        std::vector<uint8_t> shown;
        float level = -1, fallDelay = -1;
        std::string levelField;
        run.at(3600 * MS, [&] {
            shown.assign(display().pages[display().visiblePage], display().pages[display().visiblePage] + PAGE_DOTS);
            level = state.level;
            fallDelay = state.fallDelay;
            levelField = probe::rowBytes(textState().overlay, 9).substr(19, 3);
        });
        run.endAt(4 * SECOND);
        ASSERT_TRUE(runToEnd(game::runProgram));
        ASSERT_EQ(shown.size(), size_t(PAGE_DOTS));
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(fallDelay, c.fallDelay);
        EXPECT_EQ(levelField, c.levelField);
        // Both pieces of the first pair are yellow, whatever kinds the box holds.
        int yellowInColumns2And3 = 0, yellowElsewhere = 0;
        for (int y = 1; y < 120; ++y)
            for (int x = 257; x < 469; ++x) {
                const bool entry = x >= 328 && x < 398;
                if (shown[y * SCREEN_WIDTH + x] == 6) ++(entry ? yellowInColumns2And3 : yellowElsewhere);
            }
        EXPECT_GT(yellowInColumns2And3, 2 * 33 * 31 / 2);
        EXPECT_EQ(yellowElsewhere, 0);
        // The box already shows the following pair: no empty (colour 0) slot middle.
        for (int x : {113, 146}) EXPECT_NE(shown[100 * SCREEN_WIDTH + x], 0) << x;
    }
    setHost(&host);
}

TEST_F(ProgramTest, StopKeyDuringTheGameShowsTheClosingTextAndEndsTheProgram) {
    pressIntoAGame(0);
    float cellWidthAtStop = 0;
    host.at(6 * SECOND - 1, [&] { cellWidthAtStop = state.cellWidth; });
    host.pressAt(6 * SECOND, "STOP");
    host.endAt(60 * SECOND);
    int status = -1;
    ASSERT_TRUE(runToEnd(game::runProgram, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cellWidthAtStop, 56) << "the game loop had not started";
    EXPECT_LT(host.now(), 10 * SECOND) << "the STOP key did nothing during the game";
    EXPECT_GT(row(probe::dumpLines(), "ＴＨＡＮＫ"), 0);
}

TEST_F(ProgramTest, PlayAgainStartsAtTheTitleWithAFreshGameAndTheRandomSequenceGoesOn) {
    // The game-over sequence restarts the program from inside the game; here a
    // poll in the middle of the first game does it, after the game has scored.
    pressIntoAGame(0);
    uint32_t randomAtRestart = 0;
    host.at(6 * SECOND, [&] {
        state.score = 4321;
        state.thunderGauge = 50;
        randomAtRestart = randomState();
        throw game::RestartProgram{};
    });
    uint32_t randomOnTheTitle = 0;
    std::vector<std::string> title;
    host.at(6 * SECOND + 500 * MS, [&] {
        randomOnTheTitle = randomState();
        title = probe::dumpLines();
    });
    pressIntoAGame(6 * SECOND + 500 * MS, {"RIGHT"});
    float level = -1, score = -1, gauge = -1, usePairImages = -1;
    std::vector<std::string> panel;
    host.at(10 * SECOND + 500 * MS, [&] {
        level = state.level;
        score = state.score;
        gauge = state.thunderGauge;
        usePairImages = state.usePairImages;
        panel = probe::dumpLines();
    });
    host.endAt(11 * SECOND);
    ASSERT_TRUE(runToEnd(game::runProgramForever));

    EXPECT_GT(row(title, "ＰＵＦＦＹ＿ＷＯＲＬＤ"), 0) << "no title after the restart";
    // Nothing resets the generator: the title sees it where the first game left it.
    EXPECT_NE(randomAtRestart, 0u);
    EXPECT_EQ(randomOnTheTitle, randomAtRestart);
    EXPECT_NE(randomOnTheTitle, 327680u);
    // The second game: the new level, nothing of the first game's progress.
    EXPECT_EQ(level, 5);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(gauge, 0);
    EXPECT_EQ(usePairImages, 0);
    ASSERT_EQ(panel.size(), size_t(TEXT_ROWS));
    EXPECT_EQ(panel[14], std::string(22, ' ') + "0");
}

TEST_F(ProgramTest, ClearVariablesEmptiesTheGameButKeepsTheScreenTheFilesAndTheGenerator) {
    game::setUpGame();
    game::newPair();
    state.score = 1200;
    state.level = 4;
    state.fireGauge = 30;
    state.board[3][5] = 2;
    state.bestScore[1] = 900;
    state.bestName[1] = "AB";
    state.nameLetters[4] = "E";
    for (int i = 0; i < 5; ++i) platform::random();
    const uint32_t generator = randomState();
    const std::vector<uint8_t> page(display().pages[0], display().pages[0] + PAGE_DOTS);
    const std::string table = readFile("PUFFY_W.DAT");

    game::clearVariables();

    const float numbers[] = {state.score,        state.level,     state.fireGauge,  state.board[3][5],
                             state.bestScore[1], state.nextKind,  state.pairCol,    state.cellWidth,
                             state.moveLock,     state.fallDelay, state.toneLength, state.delayCount};
    for (size_t i = 0; i < std::size(numbers); ++i) EXPECT_EQ(numbers[i], 0) << "value " << i;
    EXPECT_EQ(state.bestName[1], "");
    EXPECT_EQ(state.nameLetters[4], "");
    for (const Sprite* s : {&state.emptyCellSprite, &state.pieceSprite6, &state.pieceSprite5, &state.fireSprite,
                            &state.pairImageA, &state.pairImageB})
        EXPECT_TRUE(s->empty());
    EXPECT_FALSE(display().windowSet);
    EXPECT_EQ(eventSource(KEY_LEFT).handler, nullptr);
    EXPECT_EQ(timerSource().handler, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(display().pages[0], display().pages[0] + PAGE_DOTS), page);
    EXPECT_EQ(randomState(), generator);
    EXPECT_EQ(readFile("PUFFY_W.DAT"), table);
}

}  // namespace
