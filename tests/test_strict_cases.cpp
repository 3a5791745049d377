// SPDX-License-Identifier: GPL-3.0-or-later
// Cases that pin down behaviour a slightly wrong program would get past the
// rest of the suite with: the window mapping's single precision, the order of
// waiting handlers and of the key window, each panel box's edges, the exact
// bonus trigger, and the lettering stroke for stroke.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/game.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/events.h"
#include "screens/screens.h"
#include "shared/state.h"
#include "well_picture.h"

namespace {

using namespace platform;
using game::state;

// --- the window mapping -------------------------------------------------

class StrictMachine : public MachineFixture {};

TEST_F(StrictMachine, PanelWindowMapsInSinglePrecision) {
    // 100 x (639 / 600) is 106.5000057 with the scale in single precision,
    // 106.4999999 in double: the game's x 60 lies on dot 107, not 106.
    setWindow(-40, 0, 560, 400);
    EXPECT_EQ(mapX(60), 107);
    drawLine(60, 10, 60, 20, 5);
    EXPECT_EQ(display().pages[0][15 * SCREEN_WIDTH + 107], 5);
    EXPECT_EQ(display().pages[0][15 * SCREEN_WIDTH + 106], 0);
}

// --- delivery order -----------------------------------------------------

std::vector<std::string> ran;
void onLeft() { ran.push_back("left"); }
void onRight() { ran.push_back("right"); }
void onTick() { ran.push_back("tick"); }

void press(const char* name) {
    KeyPress p;
    ASSERT_TRUE(keyPressForName(name, p)) << name;
    hostPress(p);
}

// Waiting handlers run oldest first, whether a key's or the timer's. Each
// case lets RIGHT run at the first poll, so that the other two wait together.
TEST_F(StrictMachine, AWaitingTickAndAWaitingKeyRunInTheOrderTheyOccurred) {
    struct Case {
        const char* what;
        bool leftBeforeTick;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"the tick came first", false, {"right", "tick", "left"}},
        {"the key came first", true, {"right", "left", "tick"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetMachine();
        ran.clear();
        onKey(KEY_LEFT, onLeft);
        onKey(KEY_RIGHT, onRight);
        keyOn(KEY_LEFT);
        keyOn(KEY_RIGHT);
        onTimer(1, onTick);
        timerOn();
        press("RIGHT");
        if (c.leftBeforeTick) press("LEFT");
        host.pace(1000000);
        pollEvents();  // the tick falls due here; RIGHT, the oldest, runs
        if (!c.leftBeforeTick) press("LEFT");
        pollEvents();
        pollEvents();
        EXPECT_EQ(ran, c.order);
    }
}

// Presses of all five play keys remembered while held, newest first, so the
// order of the handlers is the order in which the key window enables them.
std::vector<int> enabledOrder;
template <int KEY>
void note() {
    enabledOrder.push_back(KEY);
}

TEST_F(StrictMachine, TheKeyWindowEnablesUpLeftRightDownThenF5) {
    enabledOrder.clear();
    onKey(KEY_UP, note<KEY_UP>);
    onKey(KEY_LEFT, note<KEY_LEFT>);
    onKey(KEY_RIGHT, note<KEY_RIGHT>);
    onKey(KEY_DOWN, note<KEY_DOWN>);
    onKey(KEY_F5, note<KEY_F5>);
    game::holdPlayKeys();
    for (const char* name : {"F5", "DOWN", "RIGHT", "LEFT", "UP"}) press(name);
    game::releasePlayKeys();
    EXPECT_EQ(enabledOrder, (std::vector<int>{KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5}));
}

// --- the panel boxes ----------------------------------------------------

int dotAt(int x, int y) { return display().pages[0][y * SCREEN_WIDTH + x]; }

// Each box of the status panel on the dots of its rectangle: every dot of its
// four edges in colour 6, the dots just inside them black, the dots just
// outside them the panel's colour 9.
TEST_F(StrictMachine, EachPanelBoxHasItsFourEdgesOnItsDots) {
    struct Box {
        const char* what;
        int x1, y1, x2, y2;
    };
    const Box boxes[] = {
        {"next pair", 75, 10, 192, 120}, {"level", 85, 125, 181, 145},   {"hi-score", 75, 175, 192, 195},
        {"score", 75, 224, 192, 244},    {"thunder", 80, 279, 122, 389}, {"fire", 144, 279, 186, 389},
    };
    game::drawPlayScreen();
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        for (int x = b.x1; x <= b.x2; ++x)
            for (auto [edge, inside, outside] : {std::tuple{b.y1, b.y1 + 1, b.y1 - 1}, {b.y2, b.y2 - 1, b.y2 + 1}}) {
                ASSERT_EQ(dotAt(x, edge), 6) << "top or bottom edge at x " << x << ", y " << edge;
                if (x > b.x1 && x < b.x2) {
                    ASSERT_EQ(dotAt(x, inside), 0) << "inside at x " << x << ", y " << inside;
                }
                ASSERT_EQ(dotAt(x, outside), 9) << "outside at x " << x << ", y " << outside;
            }
        for (int y = b.y1; y <= b.y2; ++y)
            for (auto [edge, inside, outside] : {std::tuple{b.x1, b.x1 + 1, b.x1 - 1}, {b.x2, b.x2 - 1, b.x2 + 1}}) {
                ASSERT_EQ(dotAt(edge, y), 6) << "left or right edge at x " << edge << ", y " << y;
                if (y > b.y1 && y < b.y2) {
                    ASSERT_EQ(dotAt(inside, y), 0) << "inside at x " << inside << ", y " << y;
                }
                ASSERT_EQ(dotAt(outside, y), 9) << "outside at x " << outside << ", y " << y;
            }
    }
}

// --- the bonus trigger --------------------------------------------------

class StrictWell : public WellPictureFixture {};

// Only a full gauge (109) starts its bonus; one short of it starts nothing.
TEST_F(StrictWell, AGaugeAt108StartsNoBonus) {
    const WellPicture well = {"......", "......", "......", "......", "......", "......",
                              "......", "......", "612461", "246124", "461246", "124612"};
    struct Case {
        const char* what;
        float thunder, fire;
    };
    for (const Case& c : {Case{"thunder at 108", 108, 0}, Case{"fire at 108", 0, 108}, Case{"both at 108", 108, 108}}) {
        SCOPED_TRACE(c.what);
        putWell(well);
        state.cellWidth = 56;
        state.cellHeight = 33.5f;
        state.score = 0;
        state.level = 0;
        state.thunderGauge = c.thunder;
        state.fireGauge = c.fire;
        game::newPair();
        EXPECT_EQ(state.thunderGauge, c.thunder);
        EXPECT_EQ(state.fireGauge, c.fire);
        EXPECT_EQ(state.score, 0);
        EXPECT_EQ(state.level, 0);
        WellPicture seen = wellOn(0);
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 8, seen.end()),
                  std::vector<std::string>(well.begin() + 8, well.end()))
            << "the bottom rows are wiped by no bonus";
    }
}

// --- the lettering ------------------------------------------------------

struct Stroke {
    float x1, y1, x2, y2;
    int colour;
};

// The title lettering's strokes apart from the word above the arrow, in
// drawing order: the shaft, then WORLD with the arrow's head.
const std::vector<Stroke> TITLE_STROKES = {
    {47, 193, 583, 193, 3},  {153, 204, 171, 270, 7}, {171, 270, 191, 221, 7}, {191, 221, 213, 272, 7},
    {213, 272, 231, 202, 7}, {287, 272, 306, 222, 7}, {282, 198, 306, 222, 7}, {253, 220, 282, 198, 7},
    {391, 273, 414, 198, 7}, {392, 273, 450, 273, 7}, {555, 163, 583, 193, 3}, {561, 224, 583, 193, 3},
    {305, 273, 331, 198, 7}, {331, 198, 379, 198, 7}, {379, 198, 384, 220, 7}, {367, 238, 384, 220, 7},
    {337, 238, 367, 238, 7}, {348, 238, 368, 272, 7}, {466, 277, 485, 199, 7}, {486, 199, 525, 207, 7},
    {525, 207, 532, 247, 7}, {521, 272, 533, 248, 7}, {465, 278, 521, 272, 7}, {235, 271, 252, 222, 7},
    {235, 271, 288, 271, 7},
};
// Where the upper word lies (its strokes are drawn in colour 7).
constexpr float UPPER_WORD_X1 = 65, UPPER_WORD_Y1 = 105, UPPER_WORD_X2 = 447, UPPER_WORD_Y2 = 185;

const std::vector<Stroke> GAME_OVER_STROKES = {
    {113, 146, 131, 185, 6}, {76, 219, 113, 146, 6},  {75, 219, 109, 243, 6},  {109, 243, 121, 223, 6},
    {108, 217, 134, 231, 6}, {141, 243, 178, 145, 6}, {178, 147, 187, 230, 6}, {152, 217, 186, 206, 6},
    {195, 238, 217, 144, 6}, {217, 144, 227, 186, 6}, {227, 186, 250, 165, 6}, {250, 165, 251, 227, 6},
    {261, 233, 274, 143, 6}, {272, 161, 302, 195, 6}, {269, 204, 291, 203, 6}, {263, 233, 301, 236, 6},
    {318, 177, 345, 150, 6}, {318, 177, 325, 233, 6}, {325, 233, 354, 238, 6}, {354, 238, 372, 188, 6},
    {343, 151, 372, 188, 6}, {377, 147, 394, 235, 6}, {394, 235, 421, 194, 6}, {430, 235, 443, 154, 6},
    {442, 196, 470, 208, 6}, {433, 231, 470, 233, 6}, {482, 236, 492, 160, 6}, {493, 161, 534, 179, 6},
    {496, 212, 533, 179, 6}, {506, 204, 526, 239, 6}, {442, 168, 475, 159, 6}, {405, 185, 422, 177, 6},
    {422, 177, 429, 201, 6}, {38, 251, 579, 251, 3},  {564, 229, 593, 251, 6}, {578, 279, 593, 251, 6},
};

struct Window {
    const char* what;
    float x1, y1, x2, y2;
};

// Page 0 after `draw` on a cleared page in the window.
std::vector<uint8_t> drawnIn(const Window& w, void (*draw)()) {
    setPages(0, 0);
    clearScreen();
    setWindow(w.x1, w.y1, w.x2, w.y2);
    draw();
    return std::vector<uint8_t>(display().pages[0], display().pages[0] + PAGE_DOTS);
}

std::vector<Stroke> expectedStrokes;
void drawExpected() {
    for (const Stroke& s : expectedStrokes) drawLine(s.x1, s.y1, s.x2, s.y2, s.colour);
}

// The first dot where two pictures differ, as "x, y: drawn a, expected b".
std::string firstDifference(const std::vector<uint8_t>& drawn, const std::vector<uint8_t>& expected,
                            const std::vector<bool>& skip) {
    for (int i = 0; i < PAGE_DOTS; ++i)
        if (!skip[i] && drawn[i] != expected[i])
            return std::to_string(i % SCREEN_WIDTH) + ", " + std::to_string(i / SCREEN_WIDTH) + ": drawn " +
                   std::to_string(drawn[i]) + ", expected " + std::to_string(expected[i]);
    return "";
}

TEST_F(StrictMachine, TitleLetteringIsItsStrokesDotForDotInTheTitleAndLogoWindows) {
    for (const Window& w : {Window{"title", 0, 50, 630, 450}, Window{"logo", -2000, 0, 670, 2000}}) {
        SCOPED_TRACE(w.what);
        const std::vector<uint8_t> drawn = drawnIn(w, game::drawTitleLettering);
        expectedStrokes = TITLE_STROKES;
        const std::vector<uint8_t> expected = drawnIn(w, drawExpected);
        // The upper word's strokes are its own; the rest of the picture is exact.
        std::vector<bool> upperWord(PAGE_DOTS, false);
        int upperDots = 0;
        for (int y = mapY(UPPER_WORD_Y1); y <= mapY(UPPER_WORD_Y2); ++y)
            for (int x = mapX(UPPER_WORD_X1); x <= mapX(UPPER_WORD_X2); ++x) {
                const int i = y * SCREEN_WIDTH + x;
                upperWord[i] = true;
                ASSERT_EQ(expected[i], 0) << "the strokes below reach into the upper word at " << x << ", " << y;
                ASSERT_TRUE(drawn[i] == 0 || drawn[i] == 7) << "the upper word is white, at " << x << ", " << y;
                upperDots += drawn[i] == 7;
            }
        EXPECT_GT(upperDots, 18) << "the upper word is drawn";
        EXPECT_EQ(firstDifference(drawn, expected, upperWord), "");
    }
}

TEST_F(StrictMachine, GameOverLetteringIsItsStrokesDotForDotInTheGameOverWindow) {
    const Window window{"game over", 0, 50, 630, 450};
    const std::vector<uint8_t> drawn = drawnIn(window, game::drawGameOverLettering);
    expectedStrokes = GAME_OVER_STROKES;
    const std::vector<uint8_t> expected = drawnIn(window, drawExpected);
    EXPECT_EQ(firstDifference(drawn, expected, std::vector<bool>(PAGE_DOTS, false)), "");
}

}  // namespace
