// SPDX-License-Identifier: GPL-3.0-or-later
// The replay reader's bounds and refusals: a replay that would run on for
// nothing, numbers that would wrap, what is out of order or carried twice,
// a date no calendar has, version 2's lines in a version 1 file; and the
// events read back one kind at a time from the text, as a playback reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/replay_format.h"

namespace {

using platform::ReplayEvent;

const std::string HEAD1 = "PUFFY_WORLD replay 1\nhost headless\nclock virtual\ndate 2026-12-21\n";
const std::string HEAD2 = "PUFFY_WORLD replay 2\nhost window\nclock real\ndate 2026-12-21\n";
// It leaves out the optional last hash, so it fits under either header. The count of 2 is not
// compared with the tones a text carries: version 2 texts without a tone are accepted with it.
const std::string END = "end 50 program 0000000000000001 2 0000000000000003\n";

// Returns the parser's message, or "(accepted)", so that one table can hold both outcomes. A
// refused text also goes through checkReplay, which must refuse it with the same message; an
// accepted one does not.
std::string refusal(const std::string& text) {
    platform::Replay replay;
    std::string error;
    if (platform::parseReplay(text, replay, error)) return "(accepted)";
    platform::Replay checked;
    std::string again;
    EXPECT_FALSE(platform::checkReplay(text, checked, again));
    EXPECT_EQ(again, error) << "a whole check refuses as a parse does";
    return error;
}

TEST(ReplayBounds, AReplayThatWouldRunOnForNothingOrWrapANumberIsRefusedAtItsLine) {
    // It stays below 2^64 (18446744073709551616), so it parses as a number and it is the distance
    // that gets refused. The 20-digit case below is 2^64 + 1, which would wrap to 1, and the
    // tone's 4294967296 is 2^32, which would wrap to 0 in 32 bits.
    const std::string big = "9999999999999999999";  // 19 digits: fits, but no run gets there
    // The distance is counted from the event before, here a check at poll point 1: 1 + 16777216 =
    // 16777217 is still accepted, and 16777218 is refused. At one poll point a check comes before
    // a key and a tone before a wait.
    const struct {
        const char* what;
        std::string text;
        std::string error;
    } cases[] = {
        {"an end far past the last event",
         HEAD1 + "check 1 0 0000000000000001\nend " + big + " program 0000000000000001 0 0000000000000003\n",
         "line 6: the end at poll point " + big + " is more than 16777216 after the last event (1)"},
        {"the end just within the bound",
         HEAD1 + "check 1 0 0000000000000001\nend 16777217 program "
                 "0000000000000001 0 0000000000000003\n",
         "(accepted)"},
        {"an event far past the one before", HEAD1 + "check 1 0 0000000000000001\ntick 16777218\n" + END,
         "line 6: poll point 16777218 is more than 16777216 after the event before it (1)"},
        {"a first event far from the start", HEAD1 + "tick 20000000\n" + END, "line 5: poll point 20000000 is more"},
        {"a wait that polls for ever", HEAD2 + "wait 3 " + big + "\n" + END, "line 5: a wait of " + big},
        {"a number of 20 digits", HEAD1 + "tick 18446744073709551617\n" + END, "line 5: tick needs a poll point"},
        {"a tone's frequency past an int", HEAD2 + "tone 3 4294967296 7 0\n" + END, "line 5: tone needs"},
        {"a hash in capitals", HEAD1 + "check 1 0 00000000000000AB\n" + END, "line 5: check needs"},
        {"a key before the check of its poll point", HEAD1 + "key 4 RETURN\ncheck 4 0 0000000000000001\n" + END,
         "line 6: event out of order"},
        {"a tone after the wait of its poll point", HEAD2 + "wait 4 2\ntone 4 196 150 50\n" + END,
         "line 6: event out of order"},
        {"a data file carried twice", HEAD1 + "file PUFFY_S.DAT\ndata 1%0D%0A\nfile PUFFY_S.DAT\n" + END,
         "line 7: PUFFY_S.DAT is carried twice"},
        {"a line after the end", HEAD1 + END + "tick 60\n", "line 6: nothing may follow the end line"},
        {"a day no calendar has", "PUFFY_WORLD replay 1\nhost headless\nclock virtual\ndate 2026-02-31\n" + END,
         "line 4: date must be a real day as YYYY-MM-DD"},
        {"the 29th of February of a leap year",
         "PUFFY_WORLD replay 1\nhost headless\nclock virtual\n"
         "date 2024-02-29\n" +
             END,
         "(accepted)"},
        {"a tone in a version 1 file", HEAD1 + "tone 3 196 150 50\n" + END, "line 5: unknown line \"tone\""},
        {"the data files' hash in a version 1 file",
         HEAD1 + "end 50 program 0000000000000001 2 "
                 "0000000000000003 0000000000000004\n",
         "line 5: end needs"},
        {"the data files' hash in a version 2 file",
         HEAD2 + "end 50 program 0000000000000001 2 "
                 "0000000000000003 0000000000000004\n",
         "(accepted)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = refusal(c.text);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
}

TEST(ReplayBounds, ACarriedFileIsAtMostAMegabyteAndItsLineMeasuredBeforeItIsDecoded) {
    auto carrying = [](const std::string& data) { return HEAD1 + "file PUFFY_W.DAT\ndata " + data + "\n" + END; };
    const std::size_t most = platform::LONGEST_CARRIED_FILE;
    EXPECT_EQ(refusal(carrying(std::string(most, 'x'))), "(accepted)");
    EXPECT_EQ(refusal(carrying(std::string(most + 1, 'x'))), "line 6: the data file is too long for one of the game");
    // Escaped bytes count as the one byte each decodes to.
    std::string escaped;
    // Each escape is three characters for one byte, so this line is three times as long as the
    // longest plain one and must still be accepted. A limit on the raw length would refuse it.
    for (std::size_t i = 0; i < most; ++i) escaped += "%41";
    EXPECT_EQ(refusal(carrying(escaped)), "(accepted)");
    EXPECT_EQ(refusal(carrying(escaped + "%41")), "line 6: the data file is too long for one of the game");
    EXPECT_EQ(refusal(carrying("abc%4")), "line 6: % in data must be followed by two hex digits");
}

TEST(ReplayBounds, TheEventsOfAKindReadBackFromTheTextAreTheOnesParsed) {
    // Four events share poll point 7, and a comment and a carried file's lines stand among the
    // rest, so the streaming reader has to pass over lines that are no events and keep the order
    // of equal poll points.
    const std::string text = HEAD2 +
                             "file PUFFY_S.DAT\ndata 8,65,100%0D%0A\ncheck 1 0 0000000000000001\n"
                             "# a comment among the events\nkey 7 RETURN\ntick 7\ntone 7 196 150 50\n"
                             "wait 7 12\ncheck 30 1000 00000000000000ff\ntone 31 131 75 25\nwait 31 3\n" +
                             END;
    platform::Replay replay;
    std::string error;
    ASSERT_TRUE(platform::parseReplay(text, replay, error)) << error;
    // Bit k of the mask selects the kind whose value is k; 31 sets bits 0 to 4.
    for (unsigned kinds : {1u << ReplayEvent::Wait, 1u << ReplayEvent::Tone,
                           (1u << ReplayEvent::Check) | (1u << ReplayEvent::Key) | (1u << ReplayEvent::Tick), 31u}) {
        SCOPED_TRACE(kinds);
        std::vector<std::string> parsed, streamed;
        // Each event is written out alone under the same dummy header, so two strings differ only
        // where the events do.
        for (const ReplayEvent& e : replay.events)
            if (kinds >> e.kind & 1) parsed.push_back(platform::formatReplay({2, "h", false, "d", {}, {e}, {}}));
        // peek gives null once no selected event is left, which ends the loop; the event is copied
        // out before take moves on.
        for (platform::ReplayEvents events(text, kinds); events.peek(); events.take())
            streamed.push_back(platform::formatReplay({2, "h", false, "d", {}, {*events.peek()}, {}}));
        // Without this, a mask that selects nothing would pass by comparing two empty lists.
        EXPECT_FALSE(parsed.empty());
        EXPECT_EQ(streamed, parsed);
    }
}

}  // namespace
