// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a game: siren and buzz, the striped well, the wait for a key,
// the best players, the GAME OVER prompt, ESC to the end and any other key to
// play again.
#include <algorithm>
#include <vector>

#include "effects/effects.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "records_fixture.h"
#include "screens/screens.h"
#include "shared/restart.h"
#include "shared/state.h"

namespace {

using game::state;
using platform::display;
using probe::MS;

int playKeyRuns = 0;
int timerRuns = 0;
void countPlayKey() { ++playKeyRuns; }
void countTimer() { ++timerRuns; }

bool has(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }
constexpr int64_t SOUNDS_END = 481 * 5 * MS;  // 380 siren tones and 101 buzz tones of 5 ms

class GameOverTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        // As in play: the play keys held by their events, the one-second timer running.
        playKeyRuns = timerRuns = 0;
        for (int key : {platform::KEY_LEFT, platform::KEY_RIGHT, platform::KEY_DOWN, platform::KEY_F5}) {
            platform::onKey(key, countPlayKey);
            platform::keyStop(key);
        }
        platform::onTimer(1, countTimer);
        platform::timerOn();
    }

    struct Screen {
        int mode = 0, active = -1, visible = -1;
        std::vector<std::string> rows;
    };
    static Screen capture() {
        return {display().screenMode, display().activePage, display().visiblePage, probe::dumpLines()};
    }
    void captureAt(int64_t when, Screen& into) {
        host.at(when, [&into] { into = capture(); });
    }
};

TEST_F(GameOverTest, SirenStripesWaitTableAndEscAtThePrompt) {
    writeTable(entriesWithScores(std::vector<int>(10, 100)));
    const std::string table = readFile("PUFFY_W.DAT");
    state.score = 50;  // ranks nowhere: no name entry, the play keys stay held
    const uint32_t randomBefore = platform::randomState();

    std::vector<uint8_t> pageAfterStripes;
    int visibleAfterStripes = -1;
    std::vector<int> stripeRows;  // dot rows of world y 399, 396, ... 3 in the window then in force
    int stripeLeft = -1, stripeRight = -1;
    host.at(SOUNDS_END + 50 * MS, [&] {
        for (int y = 3; y <= 399; y += 3) stripeRows.push_back(platform::mapY(float(y)));
        stripeLeft = platform::mapX(202);
        stripeRight = platform::mapX(399);
        visibleAfterStripes = display().visiblePage;
        pageAfterStripes.assign(display().pages[1], display().pages[1] + platform::PAGE_DOTS);
    });
    Screen waiting, table_shown, prompt, promptAfterPlayKeys;
    // Held play keys neither end the wait nor answer the prompt.
    host.pressAt(SOUNDS_END + 100 * MS, "LEFT");
    host.pressAt(SOUNDS_END + 150 * MS, "F5");
    host.pressAt(SOUNDS_END + 200 * MS, "DOWN");
    captureAt(SOUNDS_END + 300 * MS, waiting);
    host.pressAt(SOUNDS_END + 400 * MS, "A");
    captureAt(SOUNDS_END + 600 * MS, table_shown);
    host.pressAt(SOUNDS_END + 700 * MS, "X");
    captureAt(SOUNDS_END + 900 * MS, prompt);
    std::vector<uint8_t> promptPage;
    host.at(SOUNDS_END + 900 * MS,
            [&] { promptPage.assign(display().pages[1], display().pages[1] + platform::PAGE_DOTS); });
    host.pressAt(SOUNDS_END + 1000 * MS, "RIGHT");
    host.pressAt(SOUNDS_END + 1100 * MS, "F5");
    captureAt(SOUNDS_END + 1200 * MS, promptAfterPlayKeys);
    host.pressAt(SOUNDS_END + 1300 * MS, "ESC");
    const int64_t escAt = SOUNDS_END + 1300 * MS;

    EXPECT_TRUE(runToEnd([] { game::runGameOver(); }));
    EXPECT_GE(host.now(), escAt);

    // The siren: five falling sweeps from 999, 899, 799, 699 and 599 Hz to 49 Hz; then the buzz.
    std::vector<int> expected;
    for (int a = 1; a <= 401; a += 100)
        for (int f = 1000 - a; f >= 40; f -= 10) expected.push_back(f);
    ASSERT_EQ(expected.size(), 380u);
    expected.insert(expected.end(), 100, 1000);
    expected.push_back(50);
    const auto& tones = host.tones();
    ASSERT_GE(tones.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tones[i].frequency, expected[i]) << "tone " << i;
        EXPECT_EQ(tones[i].end - tones[i].start, 5 * MS) << "tone " << i;
    }
    EXPECT_EQ(tones[expected.size() - 1].end, SOUNDS_END);
    // Nothing more sounds before the prompt is answered.
    if (tones.size() > expected.size()) {
        EXPECT_GE(tones[expected.size()].start, escAt);
    }

    // Page 1 shown with the well's inside striped in cyan: 133 lines, the outside untouched.
    EXPECT_EQ(visibleAfterStripes, 1);
    ASSERT_EQ(pageAfterStripes.size(), size_t(platform::PAGE_DOTS));
    auto striped = [&](int x) {
        int rows = 0;
        for (int y = 0; y < platform::SCREEN_HEIGHT; ++y) rows += pageAfterStripes[y * 640 + x] == 3;
        return rows;
    };
    EXPECT_EQ(striped(260), 133);
    EXPECT_EQ(striped(360), 133);
    EXPECT_EQ(striped(466), 133);
    EXPECT_EQ(striped(250), 0);
    EXPECT_EQ(striped(475), 0);
    EXPECT_EQ(pageAfterStripes[398 * 640 + 360], 3);  // the lowest stripe, world y 399
    // Each stripe runs from world x 202 to 399 of the panel window, inside the well's walls at 200 and 400.
    ASSERT_EQ(stripeRows.size(), 133u);
    for (int y = 0; y < platform::SCREEN_HEIGHT; ++y) {
        const bool stripe = std::find(stripeRows.begin(), stripeRows.end(), y) != stripeRows.end();
        int first = -1, last = -1;
        for (int x = 0; x < platform::SCREEN_WIDTH; ++x)
            if (pageAfterStripes[y * 640 + x] == 3) {
                if (first < 0) first = x;
                last = x;
            }
        if (stripe) {
            EXPECT_EQ(first, stripeLeft) << "dot row " << y;
            EXPECT_EQ(last, stripeRight) << "dot row " << y;
        } else {
            EXPECT_EQ(first, -1) << "dot row " << y;
        }
    }

    EXPECT_EQ(waiting.rows[1], "") << "the table opened before a key was typed";
    EXPECT_EQ(table_shown.rows[1], std::string(16, ' ') + "  ★★★ ＢＥＳＴ　ＰＬＡＹＥＲＳ ★★★");
    EXPECT_EQ(state.newRank, 11);

    // The prompt: bitmap text on page 1, shown.
    EXPECT_EQ(prompt.mode, platform::MODE_BITMAP_TEXT);
    EXPECT_EQ(prompt.active, 1);
    EXPECT_EQ(prompt.visible, 1);
    EXPECT_EQ(prompt.rows[16], std::string(27, ' ') + "ＰＬＡＹ　ＡＧＡＩＮ？");
    EXPECT_EQ(prompt.rows[19], std::string(19, ' ') + "[ESC] ･･･ EXIT          [ANYKEY]･･･PLAY");
    EXPECT_EQ(promptAfterPlayKeys.rows, prompt.rows);
    // GAME OVER drawn through the window (0, 50)-(630, 450): its underline, world y 251 from x 38
    // to 579, lies on dot row 200 from dot 39 to 587; the letters above it are yellow.
    ASSERT_EQ(promptPage.size(), size_t(platform::PAGE_DOTS));
    for (int x : {39, 300, 587}) EXPECT_EQ(promptPage[200 * 640 + x], 3) << x;
    for (int x : {37, 590}) EXPECT_NE(promptPage[200 * 640 + x], 3) << x;
    EXPECT_GT(std::count(promptPage.begin(), promptPage.begin() + 200 * 640, 6), 500);
    // The prompt is drawn in colour 14 into the page.
    EXPECT_GT(std::count(promptPage.begin() + 256 * 640, promptPage.begin() + 272 * 640, 14), 100);
    EXPECT_EQ(promptAfterPlayKeys.mode, platform::MODE_BITMAP_TEXT);

    EXPECT_EQ(playKeyRuns, 0);
    EXPECT_EQ(timerRuns, 0) << "the timer went on after the game";
    EXPECT_EQ(readFile("PUFFY_W.DAT"), table);
    EXPECT_EQ(platform::randomState(), randomBefore);
}

TEST_F(GameOverTest, KeyDuringSirenThenNameThenAnyKeyPlaysAgain) {
    const std::string shipped = readFile("PUFFY_W.DAT");
    const uint32_t randomBefore = platform::randomState();
    state.score = 0;  // the shipped table holds ten zero scores: this result enters at the top
    state.level = 3;

    host.pressAt(500 * MS, "K");  // typed during the siren: the wait ends as soon as the well is striped
    Screen nameEntry, table_shown, prompt;
    captureAt(SOUNDS_END + 50 * MS, nameEntry);
    int colourOfNewRow = -1;
    host.pressAt(SOUNDS_END + 100 * MS, "RETURN");
    host.pressAt(SOUNDS_END + 400 * MS, "ESC");
    captureAt(SOUNDS_END + 600 * MS, table_shown);
    host.at(SOUNDS_END + 600 * MS, [&] { colourOfNewRow = overlayCell(5, 11).colour; });
    // Two keys at once: the first closes the table, the second is flushed before the prompt.
    host.pressAt(SOUNDS_END + 700 * MS, "X");
    host.pressAt(SOUNDS_END + 700 * MS, "Y");
    captureAt(SOUNDS_END + 900 * MS, prompt);
    int promptColour = -1;
    host.at(SOUNDS_END + 900 * MS, [&] { promptColour = platform::textState().bitmap[1].cells[16][27].colour; });
    const int64_t answerAt = SOUNDS_END + 1000 * MS;
    host.pressAt(answerAt, "RETURN");
    host.endAt(answerAt + 2000 * MS);

    bool restarted = false;
    try {
        game::runGameOver();
    } catch (const game::RestartProgram&) {
        restarted = true;
    } catch (const platform::ProgramEnd&) {
    }
    ASSERT_TRUE(restarted);
    EXPECT_GE(host.now(), answerAt);
    EXPECT_EQ(platform::randomState(), randomBefore) << "the next game must go on with the same sequence";

    EXPECT_EQ(nameEntry.rows[6], std::string(19, ' ') + "   ★★★ ＲＡＮＫ　ＩＮ　！！★★★");
    EXPECT_EQ(table_shown.rows[4].substr(0, 11), std::string(9, ' ') + " 1");
    EXPECT_EQ(colourOfNewRow, 6);
    EXPECT_EQ(prompt.mode, platform::MODE_BITMAP_TEXT);
    EXPECT_EQ(prompt.rows[16], std::string(27, ' ') + "ＰＬＡＹ　ＡＧＡＩＮ？");
    EXPECT_EQ(promptColour, 14);

    // Back in the play screen's mode, page 0, for the title of the next run.
    EXPECT_EQ(display().screenMode, platform::MODE_OVERLAY_TEXT);
    EXPECT_EQ(display().activePage, 0);
    EXPECT_EQ(display().visiblePage, 0);

    // The new result first, the shipped entries below it, the last one gone.
    EXPECT_EQ(readFile("PUFFY_W.DAT"), line({0, 3, "Ａ", "2026-12-21"}) + firstLines(shipped, 9));
}

TEST_F(GameOverTest, StopKeyDuringTheNameEntryEndsWithTheOldTableKept) {
    platform::onKey(platform::KEY_STOP, game::showEnding);
    platform::keyOn(platform::KEY_STOP);
    const std::string shipped = readFile("PUFFY_W.DAT");
    state.score = 700;
    host.pressAt(SOUNDS_END + 100 * MS, "A");
    Screen nameEntry;
    captureAt(SOUNDS_END + 300 * MS, nameEntry);
    host.pressAt(SOUNDS_END + 400 * MS, "RETURN");
    host.pressAt(SOUNDS_END + 700 * MS, "STOP");
    host.pressAt(SOUNDS_END + 1000 * MS, "ESC");  // would end the name entry, were the program still running
    host.pressAt(SOUNDS_END + 1300 * MS, "X");
    host.endAt(SOUNDS_END + 5000 * MS);

    int64_t endedAt = -1;
    EXPECT_TRUE(runToEnd([&] {
        try {
            game::runGameOver();
        } catch (const platform::ProgramEnd&) {
            endedAt = host.now();
            throw;
        }
    }));
    EXPECT_TRUE(has(nameEntry.rows[6], "ＲＡＮＫ　ＩＮ"));
    EXPECT_GE(endedAt, SOUNDS_END + 700 * MS);
    EXPECT_LT(endedAt, SOUNDS_END + 1000 * MS);
    EXPECT_EQ(state.bestName[1], platform::sj("Ａ"));
    EXPECT_EQ(readFile("PUFFY_W.DAT"), shipped);
}

TEST_F(GameOverTest, StopKeyOnTheTableScreenKeepsTheResultJustEntered) {
    platform::onKey(platform::KEY_STOP, game::showEnding);
    platform::keyOn(platform::KEY_STOP);
    const std::string shipped = readFile("PUFFY_W.DAT");
    state.score = 700;
    host.pressAt(SOUNDS_END + 100 * MS, "A");
    host.pressAt(SOUNDS_END + 400 * MS, "RETURN");
    host.pressAt(SOUNDS_END + 1000 * MS, "ESC");  // ends the name entry: the table is shown
    Screen table;
    captureAt(SOUNDS_END + 1500 * MS, table);
    host.pressAt(SOUNDS_END + 2000 * MS, "STOP");
    host.endAt(SOUNDS_END + 5000 * MS);

    int status = -1;
    EXPECT_TRUE(runToEnd([] { game::runGameOver(); }, &status));
    EXPECT_TRUE(has(table.rows[1], "ＢＥＳＴ"));
    EXPECT_EQ(readFile("PUFFY_W.DAT"), line({700, 0, "Ａ", "2026-12-21"}) + firstLines(shipped, 9));
}

}  // namespace
