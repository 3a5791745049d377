// SPDX-License-Identifier: GPL-3.0-or-later
// A script played from its text, one line at a time, as the desktop hosts
// play it: the same commands at the same times as the parsed list, its paths
// taken from the caller's folder; and the sum of a script's waits bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosts/script.h"
#include "platform/hosts/script_player.h"

namespace {

using platform::ScriptCommand;
using platform::ScriptPlayer;

// What a poll sees of a command.
std::string seen(const ScriptCommand* c) {
    // Null gets a text of its own, so comparing two strings also catches one player giving a
    // command where the other gives none.
    if (!c) return "-";
    std::string s = std::to_string(c->line) + ":" + std::to_string(c->kind) + ":" + c->path;
    for (const platform::KeyPress& key : c->keys) s += ":" + std::to_string(key.eventNumber) + key.text;
    return s;
}

// Two players run side by side, one from the parsed list and one from the text, and must agree at
// each step; the list is the reference.
TEST(ScriptText, PlayedFromItsTextAScriptGivesWhatItsListGivesAtEveryPoll) {
    const char* const scripts[] = {
        "wait 0.3\npress a\nwait 10\n",
        "wait 0.1\nwait 0.1\nwait 0.1\npress a\n",
        "wait 0.01\npress a b\nshot s.png\ntext t.txt\nwait 1\n",
        "press a\nwait 1\nshot s.png\nwait 1\ntext t.txt\nwait 5\npress b\n",
        "press ESC\n",
        "# nothing\n",
        "",
        "wait 0\n",
        "\n# a comment\r\nwait 0.5\r\n\r\npress RETURN LEFT\r\nwait 2\nshot /abs/end.png",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        std::vector<ScriptCommand> commands;
        std::string error;
        // Both ways of reading must accept the script first, or the comparison below would mean
        // nothing.
        ASSERT_TRUE(platform::parseScript(script, commands, error)) << error;
        ASSERT_TRUE(platform::checkScript(script, error)) << error;
        ScriptPlayer fromList, fromText;
        // A start other than 0 shows that both add it to the waits.
        fromList.start(commands, 1000);
        fromText.start(platform::ScriptText{script, ""}, 1000);
        EXPECT_EQ(fromText.ended(), fromList.ended());
        // Steps of 0.05 s up to 12 s reach past the end of the longest script, which is 10.3 s of
        // waits from a start at 1000.
        for (int64_t t = 0; t < 12000000; t += 50000) {
            for (;;) {
                const ScriptCommand* a = fromList.takeDue(t);
                const ScriptCommand* b = fromText.takeDue(t);
                // Fatal, because after one difference the players are out of step and each later
                // comparison would fail too.
                ASSERT_EQ(seen(b), seen(a)) << "at " << t;
                // Testing one pointer is enough: the line above has shown that both are null or
                // neither is.
                if (!a) break;
            }
            ASSERT_EQ(fromText.nextDue(), fromList.nextDue()) << "at " << t;
            ASSERT_EQ(fromText.ended(), fromList.ended()) << "at " << t;
        }
    }
}

TEST(ScriptText, WhatIsLeftForTheFinalScreenIsTheSame) {
    const std::string script = "wait 0.1\ntext early.txt\nwait 5\npress x\nshot late.png\nwait 9\ntext late.txt\n";
    std::vector<ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(platform::parseScript(script, commands, error));
    ScriptPlayer fromList, fromText;
    fromList.start(commands, 0);
    fromText.start(platform::ScriptText{script, ""}, 0);
    ASSERT_EQ(seen(fromText.takeDue(200000)), seen(fromList.takeDue(200000)));
    fromList.stop();
    fromText.stop();
    for (;;) {
        const ScriptCommand* a = fromList.takeRest();
        ASSERT_EQ(seen(fromText.takeRest()), seen(a));
        // Checked before the break, so it also covers the call that returned null.
        ASSERT_EQ(fromText.ended(), fromList.ended());
        if (!a) break;
    }
}

TEST(ScriptText, RelativeShotAndTextPathsAreTakenFromTheCallersFolder) {
    ScriptPlayer player;
    // No wait stands before the commands, so a single poll at 0 takes the three of them.
    player.start(platform::ScriptText{"shot a.png\ntext sub/b.txt\nshot /abs/c.png\n", "/home/p"}, 0);
    std::vector<std::string> paths;
    while (const ScriptCommand* c = player.takeDue(0)) paths.push_back(c->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/p/a.png", "/home/p/sub/b.txt", "/abs/c.png"}));
}

TEST(ScriptText, WaitsThatAddUpToMoreThanAScriptMayHoldAreRefusedAtTheirLine) {
    std::string script = "press RETURN\n";
    for (int i = 0; i < 3; ++i) script += "wait 40000000\n";  // each alone may be
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_FALSE(platform::parseScript(script, commands, error));
    EXPECT_EQ(error, "line 4: the waits add up to more than 100000000 seconds");
    // The check without a list must refuse the same script in the same words as the parser.
    EXPECT_FALSE(platform::checkScript(script, error));
    EXPECT_EQ(error, "line 4: the waits add up to more than 100000000 seconds");
    // Up to the bound is a script.
    EXPECT_TRUE(platform::checkScript("wait 60000000\nwait 40000000\npress a\n", error)) << error;
}

}  // namespace
