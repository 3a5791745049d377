// SPDX-License-Identifier: GPL-3.0-or-later
// Name entry: the letters, delete and blank cells, the cursor's wrap-around,
// the end after seven letters or on ESC, the screen and the sounds.
#include "platform/display.h"
#include "platform/events.h"
#include "records/records.h"
#include "records_fixture.h"
#include "shared/state.h"

namespace {

using game::state;

int playKeyHandlerRuns = 0;
void countPlayKey() { ++playKeyHandlerRuns; }

constexpr int PLAY_KEYS[] = {platform::KEY_F5, platform::KEY_UP, platform::KEY_LEFT, platform::KEY_RIGHT,
                             platform::KEY_DOWN};

class NameEntryTest : public RecordsFixture {
protected:
    void SetUp() override {
        RecordsFixture::SetUp();
        // As after a game: the play keys held by their events.
        playKeyHandlerRuns = 0;
        for (int key : PLAY_KEYS) {
            platform::onKey(key, countPlayKey);
            platform::keyStop(key);
        }
        enter(1, 3000, 5);
    }

    static void enter(int rank, int score, int level) {
        state.newRank = float(rank);
        state.score = float(score);
        state.bestLevel[rank] = float(level);
        state.bestName[rank] = "stale";
    }

    static std::string withoutTrailingSpaces(std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

struct NameCase {
    const char* what;
    std::vector<std::string> keys;
    const char* name;  // as stored, UTF-8
};

const NameCase NAME_CASES[] = {
    {"seven letters end it without ESC",
     {"RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "RIGHT",
      "RETURN"},
     "ＡＢＣＤＥＦＧ"},
    {"seven blanks end it too",
     {"LEFT", "RETURN", "RETURN", "RETURN", "RETURN", "RETURN", "RETURN", "RETURN"},
     "              "},
    {"ESC at once leaves the name empty", {"ESC"}, ""},
    {"delete on an empty name changes nothing", {"LEFT", "LEFT", "RETURN", "RIGHT", "RIGHT", "RETURN", "ESC"}, "Ａ"},
    {"delete after three letters removes the third",
     {"RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "LEFT", "LEFT", "LEFT", "LEFT", "RETURN", "ESC"},
     "ＡＢ"},
    {"the letter after a delete takes the deleted one's place",
     {"RETURN", "RIGHT", "RETURN", "RIGHT", "RETURN", "LEFT", "LEFT", "LEFT", "LEFT", "RETURN", "LEFT", "RETURN",
      "ESC"},
     "ＡＢＺ"},
    {"blank then a letter", {"LEFT", "RETURN", "RIGHT", "RETURN", "ESC"}, "  Ａ"},
    {"other keys do nothing", {"A", "SPACE", "UP", "DOWN", "RETURN", "ESC"}, "Ａ"},
};

TEST_F(NameEntryTest, KeysBuildTheName) {
    for (const NameCase& c : NAME_CASES) {
        SCOPED_TRACE(c.what);
        enter(1, 3000, 5);
        typeKeys(c.keys);
        game::enterName();
        const std::string name = platform::sj(c.name);
        EXPECT_EQ(state.bestName[1], name);
        // The name on the screen from column 32, the mark under the place of the next letter.
        EXPECT_EQ(textRow(14), withoutTrailingSpaces(std::string(31, ' ') + c.name));
        const float next = 32 + float(name.size());
        EXPECT_EQ(state.nameColumn, next);
        if (next < 46) {
            EXPECT_EQ(withoutTrailingSpaces(textRow(15)), std::string(size_t(next) - 1, ' ') + "▲");
            // One cursor mark only, under the cell the cursor is on: each move erased the old one.
            EXPECT_EQ(textRow(19), std::string(size_t(state.letterCursor) + 13, ' ') + "△");
        }
        // Every letter is typed after the first redraw, so in that redraw's yellow.
        for (size_t column = 32; column < next; ++column)
            if (overlayCell(14, int(column)).part == platform::TextCell::LEAD) {
                EXPECT_EQ(overlayCell(14, int(column)).colour, 6) << "column " << column;
            }
    }
}

TEST_F(NameEntryTest, CursorWrapsBetweenFirstLetterAndBlank) {
    struct Seen {
        float cursor = 0;
        std::string marks;
    } afterLeft, afterRight;
    const int64_t start = host.now();
    typeKeys({"LEFT", "RIGHT", "ESC"}, 100000, 250000);
    host.at(start + 200000, [&] { afterLeft = {state.letterCursor, textRow(19)}; });
    host.at(start + 450000, [&] { afterRight = {state.letterCursor, textRow(19)}; });
    game::enterName();
    // Left from "Ａ" lands on the blank cell "→" at columns 66-67; its old mark is gone.
    EXPECT_EQ(afterLeft.cursor, 52);
    EXPECT_EQ(afterLeft.marks, std::string(65, ' ') + "△");
    // Right from the blank cell comes back to "Ａ" at columns 12-13.
    EXPECT_EQ(afterRight.cursor, -2);
    EXPECT_EQ(afterRight.marks, std::string(11, ' ') + "△");
}

TEST_F(NameEntryTest, ScreenAndPlayKeys) {
    typeKeys({"LEFT", "RIGHT", "ESC"});
    game::enterName();
    EXPECT_EQ(textRow(7), std::string(19, ' ') + "   ★★★ ＲＡＮＫ　ＩＮ　！！★★★");
    EXPECT_EQ(textRow(10), std::string(27, ' ') + " 1 st      3000      5");
    EXPECT_EQ(textRow(18), std::string(11, ' ') + "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ←→");
    EXPECT_EQ(overlayCell(7, 23).colour, 6);
    EXPECT_EQ(overlayCell(10, 29).colour, 3);
    EXPECT_EQ(overlayCell(18, 12).colour, 7);
    EXPECT_EQ(overlayCell(19, 12).colour, 6);

    // The line under the name: dot row 223, dot columns 248 to 363, on the page drawn on.
    const uint8_t* page = platform::display().pages[platform::display().activePage];
    auto dot = [&](int x, int y) { return page[y * platform::SCREEN_WIDTH + x]; };
    for (int x : {248, 300, 363}) EXPECT_EQ(dot(x, 223), 7) << x;
    for (int x : {247, 364}) EXPECT_NE(dot(x, 223), 7) << x;
    EXPECT_NE(dot(300, 222), 7);
    EXPECT_NE(dot(300, 224), 7);

    // The cursor keys reached the screen as typed keys: the play keys are off and stay off.
    EXPECT_EQ(playKeyHandlerRuns, 0);
    for (int key : PLAY_KEYS) {
        EXPECT_FALSE(platform::eventSource(key).on) << key;
        EXPECT_FALSE(platform::eventSource(key).held) << key;
    }
}

TEST_F(NameEntryTest, PlaceSuffixes) {
    struct Case {
        int rank, score, level;
        const char* row;
    } cases[] = {
        {1, 3000, 5, " 1 st      3000      5"}, {2, 800, 3, " 2 nd      800      3"},
        {3, 0, 0, " 3 rd      0      0"},       {4, 123, 6, " 4 th      123      6"},
        {10, 50, 10, " 10 th      50      10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        enter(c.rank, c.score, c.level);
        typeKeys({"ESC"});
        game::enterName();
        EXPECT_EQ(textRow(10), std::string(27, ' ') + c.row);
        EXPECT_EQ(state.bestName[c.rank], "");
    }
}

TEST_F(NameEntryTest, KeysTypedBeforeTheScreenOpensAreFlushed) {
    // Left over from the game-over wait: they must not pick letters or leave the entry.
    for (const char* name : {"RETURN", "RIGHT", "RETURN", "ESC"}) {
        platform::KeyPress press;
        ASSERT_TRUE(platform::keyPressForName(name, press));
        platform::hostPress(press);
    }
    typeKeys({"RIGHT", "RIGHT", "RETURN", "ESC"});
    const int64_t firstTyped = host.now() + 100000;
    game::enterName();
    EXPECT_GE(host.now(), firstTyped);
    EXPECT_EQ(state.bestName[1], platform::sj("Ｃ"));
    EXPECT_EQ(platform::keyBufferCount(), 0);
}

TEST_F(NameEntryTest, MovesClickAndEveryReturnChirps) {
    // Two moves onto the delete cell, then delete with nothing to delete.
    typeKeys({"LEFT", "LEFT", "RETURN", "ESC"});
    game::enterName();
    std::vector<std::pair<int, int64_t>> heard;
    for (const platform::ToneRecord& t : host.tones())
        if (t.frequency > 0) heard.push_back({t.frequency, t.end - t.start});
    std::vector<std::pair<int, int64_t>> expected = {{2000, 17500}, {2000, 17500}};
    for (int f = 100; f <= 500; f += 20) expected.push_back({f, 5000});
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(state.bestName[1], "");
    EXPECT_EQ(state.nameColumn, 32);
}

}  // namespace
