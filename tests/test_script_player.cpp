// SPDX-License-Identifier: GPL-3.0-or-later
// The script player the three hosts share: which commands a poll at a given
// time takes, when the next one is due, the end, and what is left for the
// final screen.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/hosts/script.h"
#include "platform/hosts/script_player.h"

namespace {

using platform::ScriptCommand;
using platform::ScriptPlayer;

// A text that does not parse fails the test with the parser's message but does not stop it: the
// fatal ASSERT form cannot be used in a function that returns a value.
std::vector<ScriptCommand> parsed(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(platform::parseScript(text, commands, error)) << error;
    return commands;
}

// The script lines of the commands a poll at `t` takes.
std::vector<int> takenAt(ScriptPlayer& player, int64_t t) {
    // Asks again until null comes back, so one call stands for a whole poll, and an empty list
    // means that nothing was due.
    std::vector<int> lines;
    while (const ScriptCommand* command = player.takeDue(t)) lines.push_back(command->line);
    return lines;
}

// Times are in microseconds and waits in seconds: "wait 0.3" makes the press due at 300000, and
// the "wait 10" after it puts the end at 10300000.
TEST(ScriptPlayer, APollTakesWhatIsDueAndKnowsWhenTheNextIs) {
    struct Poll {
        int64_t t;
        std::vector<int> taken;  // script lines
        // Once the script has ended this stays at its last due time: the late poll at 9000000
        // still leaves 7000000.
        int64_t nextDue;         // after the poll
        bool ended;
    };
    const struct {
        const char* what;
        const char* script;
        int64_t start;
        std::vector<Poll> polls;
    } cases[] = {
        {"a press at the sum of the waits before it, the end after the last wait",
         "wait 0.3\npress a\nwait 10\n",
         0,
         {{299999, {}, 300000, false},
          {300000, {2}, 10300000, false},
          {10299999, {}, 10300000, false},
          {10300000, {}, 10300000, true}}},
        {"waits in a row count in together: the press is due at their sum, not at the first",
         "wait 0.1\nwait 0.1\nwait 0.1\npress a\n",
         0,
         {{100000, {}, 300000, false}, {299999, {}, 300000, false}, {300000, {4}, 300000, true}}},
        {"commands without a wait between them come in one poll, in their order",
         "wait 0.01\npress a b\nshot s.png\ntext t.txt\nwait 1\n",
         0,
         {{10000, {2, 3, 4}, 1010000, false}, {1010000, {}, 1010000, true}}},
        {"a late poll takes everything due by then, each once",
         "press a\nwait 1\nshot s.png\nwait 1\ntext t.txt\nwait 5\npress b\n",
         0,
         {{0, {1}, 1000000, false},
          {2500000, {3, 5}, 7000000, false},
          {2500000, {}, 7000000, false},
          {9000000, {7}, 7000000, true}}},
        {"the waits count from the start given",
         "wait 2\npress a\nwait 1\n",
         5000000,
         {{6999999, {}, 7000000, false}, {7000000, {2}, 8000000, false}, {8000000, {}, 8000000, true}}},
        {"a script of only a last command runs it at once, and has ended with it",
         "press ESC\n",
         0,
         {{0, {1}, 0, true}}},
        {"an empty script has ended at its start", "# nothing\n", 40, {{40, {}, 40, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptPlayer player;
        player.start(parsed(c.script), c.start);
        EXPECT_TRUE(player.playing());
        // The polls of a case run in order on one player, so each starts from what the one before
        // it left; moving a row changes what it should take.
        for (const Poll& poll : c.polls) {
            SCOPED_TRACE("poll at " + std::to_string(poll.t));
            EXPECT_EQ(takenAt(player, poll.t), poll.taken);
            EXPECT_EQ(player.nextDue(), poll.nextDue);
            EXPECT_EQ(player.ended(), poll.ended);
        }
    }
}

TEST(ScriptPlayer, NothingIsDueWhileItDoesNotPlay) {
    ScriptPlayer player;
    EXPECT_FALSE(player.playing());
    // INT64_MAX stands for no due time, so a caller taking the earliest of several times needs no
    // special case.
    EXPECT_EQ(player.nextDue(), INT64_MAX);
    EXPECT_EQ(player.takeDue(INT64_MAX - 1), nullptr);

    // Stopped with a command long due: a poll takes nothing, and no time is set for one.
    player.start(parsed("press a\nwait 1\npress b\n"), 0);
    player.stop();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.nextDue(), INT64_MAX);
    EXPECT_EQ(player.takeDue(5000000), nullptr);

    // A new start plays the new script from its own start.
    player.start(parsed("wait 1\npress c\n"), 100);
    // The start plus the wait: 100 + 1000000.
    EXPECT_EQ(player.nextDue(), 1000100);
    EXPECT_EQ(takenAt(player, 1000100), std::vector<int>{2});
}

TEST(ScriptPlayer, TheRestOnTheFinalScreenIsItsShotsAndTextsWithoutWaiting) {
    ScriptPlayer player;
    player.start(parsed("wait 0.1\ntext early.txt\nwait 5\npress x\nshot late.png\nwait 9\ntext late.txt\npress y\n"),
                 0);
    ASSERT_EQ(takenAt(player, 200000), std::vector<int>{2});
    player.stop();
    std::vector<int> rest;
    while (const ScriptCommand* command = player.takeRest()) {
        EXPECT_TRUE(command->kind == ScriptCommand::Shot || command->kind == ScriptCommand::Text);
        rest.push_back(command->line);
    }
    EXPECT_EQ(rest, (std::vector<int>{5, 7}));
    EXPECT_TRUE(player.ended());
    EXPECT_EQ(player.takeRest(), nullptr);
}

}  // namespace
