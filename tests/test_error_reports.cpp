// SPDX-License-Identifier: GPL-3.0-or-later
// Error reports that quote outside input: bounded, and nothing but printable
// ASCII and whole Shift-JIS characters reaches the terminal or the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "executable_run.h"
#include "platform/display.h"
#include "platform/hosts/error_screen.h"
#include "platform/hosts/run.h"
#include "platform/hosts/script.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"
#include "platform/replay_format.h"
#include "platform/sjis.h"

namespace {

using platform::quotedInput;
using platform::shownInput;

TEST(ErrorReports, QuotedInputShowsOnlyPrintableTextAndWholeShiftJis) {
    const std::string kana = platform::sj("ぷよ");
    const struct {
        std::string input, shown;
    } cases[] = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {std::string("A\0B", 3), "\"A\\x00B\""},
        {"\x1b[2J\r\n\t\x7f", "\"\\x1B[2J\\x0D\\x0A\\x09\\x7F\""},
        {kana + platform::sj("ｱ"), "\"" + kana + platform::sj("ｱ") + "\""},
        {"\x82", "\"\\x82\""},                    // a lead byte with nothing after it
        {"\x82\x20", "\"\\x82 \""},               // a lead byte without a trail byte
        {"\x85\x40", "\"\\x85@\""},               // a pair that is no character
        {"\xff\x80\xa0", "\"\\xFF\\x80\\xA0\""},  // bytes that are never Shift-JIS
    };
    for (const auto& c : cases) EXPECT_EQ(quotedInput(c.input), c.shown);
}

TEST(ErrorReports, LongInputIsCutAfterSixtyColumns) {
    const std::string shown = quotedInput(std::string(1 << 20, 'x'));
    EXPECT_EQ(shown, "\"" + std::string(60, 'x') + "\"...");
    // Escapes and full-width characters count for the columns they take, and neither is split.
    EXPECT_EQ(
        quotedInput(std::string(30, '\x01')), "\"" + [] {
            std::string s;
            for (int i = 0; i < 15; ++i) s += "\\x01";
            return s;
        }() + "\"...");
    const std::string wide = platform::sj("あ");
    std::string many;
    for (int i = 0; i < 40; ++i) many += wide;
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += wide;
    EXPECT_EQ(quotedInput("x" + many), "\"x" + thirty.substr(0, 58) + "\"...");
    // A path keeps its start and its end, where the file's own name is.
    EXPECT_EQ(shownInput(std::string(60, 'y')), std::string(60, 'y'));
    const std::string deep = "/home/player/" + std::string(100, 'd') + "/recordings/run.wav";
    EXPECT_EQ(shownInput(deep), "/home/player/ddddddd..." + deep.substr(deep.size() - 37));
    EXPECT_EQ(shownInput("/tmp/\x1b" + std::string(300000, 'z') + "/a.wav").size(), 60u);
}

// Outside input that could flood a report or reach the terminal raw: a long
// run of text with a terminal escape, control bytes and a NUL in it.
std::string hostileInput() { return "\x1b]0;owned\x07" + std::string(200000, 'x') + std::string("\0\r\x08tail", 7); }

// Nothing but printable ASCII, line ends of the report, and a bounded length.
void expectCleanReport(const std::string& report, const std::string& mustName, bool quotesTheEscape = true) {
    SCOPED_TRACE(report.substr(0, 400));
    EXPECT_LT(report.size(), 400u);
    EXPECT_NE(report.find(mustName), std::string::npos);
    EXPECT_TRUE(
        std::all_of(report.begin(), report.end(), [](char c) { return c == '\n' || (c >= 0x20 && c <= 0x7e); }));
    if (quotesTheEscape) {
        EXPECT_NE(report.find("\\x1B]0;owned\\x07xxx"), std::string::npos);
    }
}

TEST(ErrorReports, ScriptLinesAndOptionValuesAreQuotedBounded) {
    const std::string bad = hostileInput();
    std::vector<platform::ScriptCommand> commands;
    std::string error;
    for (const std::string& script : {"wait " + bad + "\n", "press RETURN " + bad + "\n", bad + " 1\n"}) {
        EXPECT_FALSE(platform::parseScript(script, commands, error));
        expectCleanReport(error, "line 1: ");
    }
    // A replay's unknown line, in the header and among the events (a replay with
    // control bytes is refused before any of its words is quoted).
    platform::Replay replay;
    const std::string word(200000, 'y');
    for (const std::string& text : {word + "\n", "PUFFY_WORLD replay 1\n" + word + " x\n", bad + "\n"}) {
        EXPECT_FALSE(platform::parseReplay(text, replay, error));
        expectCleanReport(error, "line ", false);
    }
    const struct {
        std::vector<std::string> args;
        const char* named;
    } options[] = {{{"--date", bad}, "--date"}, {{"--scale=" + bad}, "--scale"}, {{"--" + bad}, "unknown option"}};
    for (auto c : options) {
        std::vector<char*> argv = {const_cast<char*>("puffy_world")};
        for (std::string& a : c.args) argv.push_back(a.data());
        platform::Options parsed;
        EXPECT_FALSE(platform::parseOptions(static_cast<int>(argv.size()), argv.data(), parsed, error));
        expectCleanReport(error, c.named);
    }
}

class ErrorReportRun : public ExecutableRun {};

TEST_F(ErrorReportRun, DataFileFieldIsQuotedBoundedOnTheTerminal) {
    // The speed setting is read when the game starts, after two presses of RETURN.
    std::ofstream(dir / "data" / "PUFFY_S.DAT", std::ios::binary) << hostileInput() << ",1,1\r\n";
    EXPECT_EQ(runScript("wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 10\n"), 1);
    expectCleanReport(read("out.txt"), "puffy_world: error: not a number in PUFFY_S.DAT: \"");
}

TEST(ErrorBox, LongMessageIsWrappedAndCutSoTheWayOutShows) {
    std::string words;
    for (int i = 0; i < 3000; ++i) words += "word" + std::to_string(i) + " ";
    const std::vector<std::string> lines = platform::errorBoxLines(words);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_LE(lines.size() * 16 + 32, std::size_t(platform::SCREEN_HEIGHT));
    EXPECT_EQ(lines.front(), "The program stopped with an error:");
    EXPECT_EQ(lines.back(), "Press any key or close the window.");
    EXPECT_EQ(lines[lines.size() - 3], "...");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 72u) << line;
    // A short message is shown whole.
    EXPECT_EQ(platform::errorBoxLines("file not found: PUFFY_S.DAT").size(), 5u);
}

TEST(ErrorBox, WrapNeverSplitsAFullWidthCharacter) {
    const std::string wide = platform::sj("あ");
    std::string text = "x";
    for (int i = 0; i < 100; ++i) text += wide;
    for (const std::string& line : platform::wrapLines(text, 70)) {
        EXPECT_LE(line.size(), 70u);
        std::size_t i = 0;
        while (i < line.size()) i += platform::isSjisLeadByte(static_cast<uint8_t>(line[i])) ? 2 : 1;
        EXPECT_EQ(i, line.size()) << "a line ends inside a character";
    }
    // Spaces are preferred; a word longer than the line is cut.
    EXPECT_EQ(platform::wrapLines("aaa bbb ccc", 7), (std::vector<std::string>{"aaa bbb", "ccc"}));
    EXPECT_EQ(platform::wrapLines("aaaaaaaaaa", 4), (std::vector<std::string>{"aaaa", "aaaa", "aa"}));
}

// The lowest band of 16 rows holding text dots inside the box: its last line as drawn.
std::vector<uint32_t> lastTextBand(const std::vector<uint32_t>& frame, int& bottomEdge) {
    const int w = platform::SCREEN_WIDTH;
    bottomEdge = -1;
    for (int y = 0; y < platform::SCREEN_HEIGHT; ++y)
        if (frame[y * w + w / 2] == 0xFFFFFF && frame[y * w + 60] == 0xFFFFFF) bottomEdge = y;
    int last = -1;
    for (int y = bottomEdge - 3; y > 0 && last < 0; --y)
        for (int x = 70; x < w - 70; ++x)
            if (frame[y * w + x] == 0xFFFFFF) last = y;
    std::vector<uint32_t> band;
    for (int y = std::max(0, last - 15); y <= last; ++y)
        band.insert(band.end(), frame.begin() + y * w, frame.begin() + (y + 1) * w);
    return band;
}

TEST(ErrorBox, HugeReportStillDrawsItsLastLineInsideTheScreen) {
    std::string words;
    for (int i = 0; i < 3000; ++i) words += "word" + std::to_string(i) + " ";
    std::vector<uint32_t> shortBox(platform::PAGE_DOTS, 0), longBox(platform::PAGE_DOTS, 0);
    platform::drawErrorBox(shortBox, "file not found: PUFFY_S.DAT");
    platform::drawErrorBox(longBox, words + platform::sj("ぷよ"));
    int shortEdge = -1, longEdge = -1;
    const std::vector<uint32_t> shortLast = lastTextBand(shortBox, shortEdge),
                                longLast = lastTextBand(longBox, longEdge);
    ASSERT_GT(shortEdge, 0);
    EXPECT_GT(longEdge, shortEdge) << "the long box is taller";
    EXPECT_LT(longEdge, platform::SCREEN_HEIGHT) << "its bottom edge is on the screen";
    EXPECT_EQ(longLast, shortLast) << "the last line (the way out) is drawn whole";
}

}  // namespace
