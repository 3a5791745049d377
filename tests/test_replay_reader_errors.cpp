// SPDX-License-Identifier: GPL-3.0-or-later
// Every replay file the reader refuses gets a message naming the line, also
// a header line with more or fewer values than its one.
#include <gtest/gtest.h>

#include <string>

#include "platform/replay_format.h"

namespace {

TEST(ReplayReaderErrors, AHeaderLineWithoutItsOneValueIsRefusedNamingTheLine) {
    const std::string head = "PUFFY_WORLD replay 1\n";
    struct Case {
        const char* what;
        std::string text, error;
    };
    const Case cases[] = {
        {"host with two values", head + "host headless window\n", "line 2: host needs one value"},
        {"clock with none", head + "host headless\nclock\n", "line 3: clock needs one value"},
        {"date with a second word", head + "host headless\nclock virtual\ndate 2026-12-21 x\n",
         "line 4: date needs one value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Replay replay;
        std::string error;
        EXPECT_FALSE(platform::parseReplay(c.text, replay, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
