// SPDX-License-Identifier: GPL-3.0-or-later
// The title with its tune, the scroll, the instructions and where their keys lead.
#include <algorithm>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/sound.h"
#include "screen_probe.h"
#include "screens/screens.h"
#include "shared/state.h"
#include "platform/machine.h"

using namespace platform;
using probe::MS;
using probe::SECOND;

namespace {

constexpr int C1 = 131, G1 = 196, B_FLAT0 = 117, F1 = 175;
constexpr int64_t EIGHTH = 250 * MS;        // at tempo 120
constexpr int64_t STACCATO_TONE = 187500;   // three quarters of it
constexpr int64_t QUARTER_TONE = 375 * MS;  // the "L4G" after the title
constexpr int64_t READ = 100;               // one inkey on the host clock
constexpr int64_t FLUSH = 200 * READ;

class TitleTest : public MachineFixture {};

TEST_F(TitleTest, TunePlaysEightStaccatoEighthsInTwoSeconds) {
    int64_t start = host.now();
    game::playTitleTune();
    EXPECT_EQ(host.now() - start, 2 * SECOND);

    const int expected[] = {C1, G1, C1, G1, B_FLAT0, F1, B_FLAT0, F1};
    auto notes = probe::sounded(host);
    ASSERT_EQ(notes.size(), 8u);
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(notes[i].frequency, expected[i]);
        EXPECT_EQ(notes[i].start, start + static_cast<int64_t>(i) * EIGHTH);
        EXPECT_EQ(notes[i].end - notes[i].start, STACCATO_TONE);
    }
    EXPECT_TRUE(musicState().foreground);
    EXPECT_EQ(musicState().octave, 1);
}

// A key typed during a phrase waits in the buffer until the phrase has ended,
// so the tune always plays whole; then comes one quarter-note G.
TEST_F(TitleTest, KeyIsTakenOnlyAtTheEndOfAPhrase) {
    const struct {
        int64_t pressAt;
        size_t phrases;
    } cases[] = {{100 * MS, 1}, {1900 * MS, 1}, {2100 * MS, 2}, {4500 * MS, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressAt);
        HeadlessHost run{"2026-12-21"};
        setHost(&run);
        resetMachine();
        game::clearVariables();
        run.pressAt(c.pressAt, "SPACE");
        run.endAt(c.pressAt + 3 * SECOND);
        EXPECT_TRUE(runToEnd(game::showTitle));

        auto notes = probe::sounded(run);
        auto quarter = std::find_if(notes.begin(), notes.end(),
                                    [](const ToneRecord& t) { return t.end - t.start == QUARTER_TONE; });
        ASSERT_NE(quarter, notes.end());
        EXPECT_EQ(quarter->frequency, G1);
        EXPECT_EQ(static_cast<size_t>(quarter - notes.begin()), 8 * c.phrases);
        // The flush before the title, the phrases each followed by one read, the flush after them.
        const int64_t phrases = static_cast<int64_t>(c.phrases);
        EXPECT_EQ(quarter->start, FLUSH + phrases * (2 * SECOND + READ) + FLUSH);
    }
    setHost(&host);
}

TEST_F(TitleTest, EscOnTheTitleEndsTheProgramAfterThePhrase) {
    host.pressAt(500 * MS, "ESC");
    host.endAt(30 * SECOND);  // an ESC that went unseen fails the test, not the run
    int status = -1;
    ASSERT_TRUE(runToEnd(game::showTitle, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(probe::sounded(host).size(), 8u);  // one phrase, no quarter note
    EXPECT_GE(host.now(), 2 * SECOND);
    EXPECT_LT(host.now(), 2100 * MS);

    // The ending screen, on pages that the change of mode cleared.
    EXPECT_EQ(display().screenMode, MODE_OVERLAY_TEXT);
    EXPECT_EQ(probe::countDots(0, 0), PAGE_DOTS);
    EXPECT_NE(probe::dumpLines()[8].find("ＴＨＡＮＫ"), std::string::npos);
}

TEST_F(TitleTest, TitleScreenShowsTheLetteringAndItsTexts) {
    bool looked = false;
    host.at(SECOND, [&] {
        looked = true;
        EXPECT_EQ(display().screenMode, MODE_BITMAP_TEXT);
        // The arrow's shaft starts at (47, 193) of the title window.
        EXPECT_EQ(probe::dot(0, 48, 143), 3);

        // The white lettering fills dot rows 55 to 227 and nothing else is white.
        int top = 400, bottom = -1;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                if (probe::dot(0, x, y) == 7) top = std::min(top, y), bottom = std::max(bottom, y);
        EXPECT_EQ(top, 55);
        EXPECT_EQ(bottom, 227);

        const TextGrid& text = textState().bitmap[0];
        EXPECT_EQ(probe::columnOf(text, 18, "ＧＯ　ＴＯ　ＴＨＥ　ＰＵＦＦＹ＿ＷＯＲＬＤ"), 18);
        EXPECT_EQ(probe::colourAt(text, 18, 18), 6);
        EXPECT_EQ(probe::columnOf(text, 21, "[ESC] ･･･ EXIT       [ANYKEY]･･･START"), 20);
        EXPECT_EQ(probe::colourAt(text, 21, 20), 3);
        EXPECT_EQ(probe::columnOf(text, 1, "Ver,1.25"), 70);
        EXPECT_EQ(probe::colourAt(text, 1, 70), 6);
    });
    host.endAt(1500 * MS);
    EXPECT_TRUE(runToEnd(game::showTitle));
    EXPECT_TRUE(looked);
}

// The upper word: five letters side by side between x 65 and 447, y 105 and 185.
TEST_F(TitleTest, UpperWordIsFiveLettersInItsArea) {
    setScreenMode(MODE_BITMAP_TEXT);
    setWindow(0, 50, 630, 450);
    game::drawTitleLettering();

    const int left = mapX(65), right = mapX(447), top = mapY(105), bottom = mapY(185);
    std::vector<bool> used(SCREEN_WIDTH, false);
    // White dots above the arrow's shaft (y 193) are the upper word's.
    for (int y = 0; y < mapY(193); ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (probe::dot(0, x, y) == 7) {
                EXPECT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << x << "," << y;
                used[x] = true;
            }
    int letters = 0;
    for (int x = 1; x < SCREEN_WIDTH; ++x) letters += used[x] && !used[x - 1];
    EXPECT_EQ(letters, 5);
    // Each letter reaches both the top and the bottom of the area, or the word would not read as capitals.
    for (int y : {top, bottom}) {
        bool any = false;
        for (int x = left; x <= right; ++x) any = any || probe::dot(0, x, y) == 7;
        EXPECT_TRUE(any) << y;
    }
}

// As the play screen's logo: just the lines, in the caller's window and page.
TEST_F(TitleTest, LogoDrawsOnlyTheLinesAndLeavesTheMachineAlone) {
    setScreenMode(MODE_OVERLAY_TEXT);
    setPages(1, 0);
    setWindow(-2000, 0, 670, 2000);
    KeyPress press;
    ASSERT_TRUE(keyPressForName("A", press));
    hostPress(press);
    const Display before = display();
    game::state.logoOnly = 1;

    game::drawTitleLettering();

    const Display& after = display();
    EXPECT_EQ(after.screenMode, before.screenMode);
    EXPECT_EQ(after.activePage, 1);
    EXPECT_EQ(after.visiblePage, 0);
    EXPECT_EQ(after.xa, before.xa);
    EXPECT_EQ(after.yb, before.yb);
    EXPECT_EQ(keyBufferCount(), 1);
    EXPECT_EQ(probe::countDots(0, 0), PAGE_DOTS);
    int white = probe::countDots(1, 7), cyan = probe::countDots(1, 3);
    EXPECT_GT(white, 0);
    EXPECT_GT(cyan, 0);
    EXPECT_EQ(white + cyan + probe::countDots(1, 0), PAGE_DOTS);
    // Reduced into the top right corner.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            if (probe::dot(1, x, y) != 0) {
                ASSERT_GE(x, mapX(47));
                ASSERT_LE(y, mapY(278));
            }
    EXPECT_EQ(probe::sounded(host).size(), 0u);
}

TEST_F(TitleTest, InstructionsAreDrawnOnAnEmptyPage) {
    // A title after a game: the set-up had changed the palette.
    setColourMode(3);
    setPalette(14, 0xD61);
    bool looked = false;
    host.pressAt(100 * MS, "SPACE");
    host.at(3 * SECOND, [&] {
        looked = true;
        // Nothing of the title is left: no cyan (arrow, exit hint), nothing in the top rows.
        EXPECT_EQ(probe::countDots(0, 3), 0);
        for (int y = 0; y < 5 * 16; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(probe::dot(0, x, y), 0) << x << "," << y;

        const TextGrid& text = textState().bitmap[0];
        const struct {
            int row, column, colour;
            const char* text;
        } rows[] = {
            {6, 16, 6, " [F･5]･･･TURN     [←]･･･LEFT  [→]･･･RIGHT "},
            {8, 42, 6, "[↓]･･･DOUN"},
            {12, 10, 7, "YOU MUST COLLECT THAT SAME COLOR PUFFY_DAIFUKU WHICH LIKE THIS"},
            {15, 30, 6, "■"},
            {16, 30, 6, "■"},
            {17, 30, 6, "■"},
            {17, 43, 6, "■■■■"},
            {18, 30, 6, "■"},
            {22, 15, 14, "[ESC]･･･ SPEAD SELECT      [ANYKEY]･･･ GAME START"},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.text);
            EXPECT_EQ(probe::columnOf(text, r.row, r.text), r.column);
            EXPECT_EQ(probe::colourAt(text, r.row, r.column), r.colour);
        }
        // Four squares in a column, and nothing else in that column's rows beside them.
        for (int row : {15, 16, 18}) EXPECT_EQ(probe::rowBytes(text, row).find_last_not_of(' '), 30u) << row;
        EXPECT_EQ(display().palette[14], 0xAA0);
    });
    host.pressAt(3100 * MS, "A");
    host.endAt(30 * SECOND);
    EXPECT_FALSE(runToEnd(game::showTitle));
    EXPECT_TRUE(looked);

    // Any other key than ESC: a clear page, white text, back to the caller.
    EXPECT_EQ(probe::countDots(0, 0), PAGE_DOTS);
    EXPECT_EQ(textState().colour, 7);
    EXPECT_EQ(display().screenMode, MODE_BITMAP_TEXT);
}

TEST_F(TitleTest, EscOnTheInstructionsOpensTheSpeedSelect) {
    bool sawSpeedSelect = false;
    host.pressAt(100 * MS, "SPACE");
    host.pressAt(2200 * MS, "A");  // typed during the quarter note: emptied before the instructions wait
    host.pressAt(3 * SECOND, "ESC");
    host.at(3500 * MS, [&] {
        sawSpeedSelect = display().screenMode == MODE_OVERLAY_TEXT &&
                         probe::dumpLines()[14].find("LOW") != std::string::npos;
    });
    host.pressAt(3600 * MS, "RIGHT");
    host.pressAt(3700 * MS, "RETURN");
    host.endAt(10 * SECOND);

    EXPECT_FALSE(runToEnd(game::showTitle));  // it returned to its caller
    EXPECT_TRUE(sawSpeedSelect);
    EXPECT_LT(host.now(), 4 * SECOND);
    EXPECT_EQ(readFile("PUFFY_S.DAT"), "7,70,100\r\n");
}

// No timer is installed yet: only the tune and its quarter note sound here.
TEST_F(TitleTest, MenusSoundOnlyTheTitleTune) {
    host.pressAt(5 * SECOND, "SPACE");
    host.pressAt(9 * SECOND, "A");
    host.endAt(30 * SECOND);
    EXPECT_FALSE(runToEnd(game::showTitle));
    auto notes = probe::sounded(host);
    EXPECT_EQ(notes.size(), 3 * 8u + 1);  // three phrases and the quarter note
    for (const auto& t : notes)
        EXPECT_TRUE(t.frequency == C1 || t.frequency == G1 || t.frequency == B_FLAT0 || t.frequency == F1)
            << t.frequency;
}

}  // namespace
