// Error reports that quote outside input: bounded, and nothing but printable
// ASCII and whole Shift-JIS characters reaches the terminal or the window.
#include <gtest/gtest.h>

#include <string>

#include "platform/program_exit.h"
#include "platform/sjis.h"

namespace {

using platform::quoted;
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
        {"\x82", "\"\\x82\""},                  // a lead byte with nothing after it
        {"\x82\x20", "\"\\x82 \""},             // a lead byte without a trail byte
        {"\x85\x40", "\"\\x85@\""},             // a pair that is no character
        {"\xff\x80\xa0", "\"\\xFF\\x80\\xA0\""},  // bytes that are never Shift-JIS
    };
    for (const auto& c : cases) EXPECT_EQ(quoted(c.input), c.shown);
}

TEST(ErrorReports, LongInputIsCutAfterSixtyColumns) {
    const std::string shown = quoted(std::string(1 << 20, 'x'));
    EXPECT_EQ(shown, "\"" + std::string(60, 'x') + "\"...");
    // Escapes and full-width characters count for the columns they take, and neither is split.
    EXPECT_EQ(quoted(std::string(30, '\x01')), "\"" + [] {
        std::string s;
        for (int i = 0; i < 15; ++i) s += "\\x01";
        return s;
    }() + "\"...");
    const std::string wide = platform::sj("あ");
    std::string many;
    for (int i = 0; i < 40; ++i) many += wide;
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += wide;
    EXPECT_EQ(quoted("x" + many), "\"x" + thirty.substr(0, 58) + "\"...");
    EXPECT_EQ(shownInput(std::string(61, 'y')), std::string(60, 'y') + "...");
    EXPECT_EQ(shownInput(std::string(60, 'y')), std::string(60, 'y'));
}

}  // namespace
