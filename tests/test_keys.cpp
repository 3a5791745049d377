// SPDX-License-Identifier: GPL-3.0-or-later
// The names of key presses: every press a name stands for is named back by it,
// so a replay's key lines read as a script's would.
#include <gtest/gtest.h>

#include <string>

#include "platform/keys.h"

namespace {

using namespace platform;

TEST(KeyNames, EveryNamedKeyIsNamedBackInItsOwnSpelling) {
    const struct {
        const char* given;
        const char* named;
    } cases[] = {
        {"RETURN", "RETURN"}, {"return", "RETURN"}, {"Esc", "ESC"},     {"SPACE", "SPACE"}, {" ", "SPACE"},
        {"up", "UP"},         {"LEFT", "LEFT"},     {"RIGHT", "RIGHT"}, {"DOWN", "DOWN"},   {"stop", "STOP"},
        {"HELP", "HELP"},     {"F1", "F1"},         {"f5", "F5"},       {"F9", "F9"},       {"F10", "F10"},
        {"a", "a"},           {"Z", "Z"},           {"0", "0"},         {"%", "%"},         {"~", "~"},
    };
    for (const auto& c : cases) {
        KeyPress press;
        ASSERT_TRUE(keyPressForName(c.given, press)) << c.given;
        EXPECT_EQ(keyNameOf(press), c.named) << c.given;
    }
}

TEST(KeyNames, EveryPrintableCharacterRoundTrips) {
    for (int c = 0x21; c <= 0x7e; ++c) {
        const std::string name(1, static_cast<char>(c));
        KeyPress press;
        ASSERT_TRUE(keyPressForName(name, press)) << name;
        EXPECT_EQ(press.eventNumber, 0) << name;
        EXPECT_EQ(keyNameOf(press), name);
    }
}

// A press is named only when a name gives exactly it: the event number and
// the characters both count.
TEST(KeyNames, PressesNoNameGivesHaveNone) {
    const KeyPress unnamed[] = {
        {KEY_LEFT, ""},              // LEFT without its characters
        {0, std::string("\0K", 2)},  // LEFT's characters without its event
        {KEY_F5, "x"},               // a function key does not type
        {KEY_STOP, "\x1b"},
        {0, "ab"},
        {0, "\x7f"},
        {0, "\t"},
        {0, ""},
        {20, ""},  // an event number no name gives
    };
    for (const KeyPress& press : unnamed)
        EXPECT_EQ(keyNameOf(press), "") << press.eventNumber << " \"" << press.text << '"';
}

}  // namespace
