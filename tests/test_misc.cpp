// SPDX-License-Identifier: GPL-3.0-or-later
// The random-number generator and the date.
#include <cmath>

#include "machine_fixture.h"
#include "platform/misc.h"
#include "platform/machine.h"

namespace {

using MiscTest = MachineFixture;

TEST_F(MiscTest, FirstFiveRandomValuesOfARun) {
    const float expected[] = {0.7055475f, 0.5334240f, 0.5795186f, 0.2895625f, 0.3019480f};
    // The tolerance is half a unit of the seventh decimal, which covers the rounding of the listed
    // values.
    for (float e : expected) EXPECT_NEAR(platform::random(), e, 5e-8f);
}

TEST_F(MiscTest, LaterValuesOfTheSequenceAreExactTwentyFourBitFractions) {
    // Values and states worked out by hand from 327680, away from the code.
    const struct {
        int draw;
        uint32_t state;
        float value;
    } checkpoints[] = {{10, 11895682u, 0.70903790f}, {100, 6548004u, 0.39029145f}, {1000, 7849384u, 0.46785975f}};
    int draws = 0;
    // draws carries on from one checkpoint to the next: 10, then 90 more, then 900. The rows must
    // therefore stand in rising order; a lower one would draw nothing and leave v at 0.
    for (const auto& c : checkpoints) {
        float v = 0;
        for (; draws < c.draw; ++draws) {
            v = platform::random();
            // A 24-bit state over 2^24: exact in single precision, never 1.
            ASSERT_EQ(v * 16777216.0f, std::floor(v * 16777216.0f));
            ASSERT_LT(v, 1.0f);
            ASSERT_GE(v, 0.0f);
        }
        EXPECT_EQ(platform::randomState(), c.state) << "draw " << c.draw;
        EXPECT_FLOAT_EQ(v, c.value) << "draw " << c.draw;
    }
}

TEST_F(MiscTest, ResetStartsTheSequenceAgainButClearVariablesDoesNot) {
    float first = platform::random();
    platform::random();
    game::clearVariables();
    // Had clearVariables put the state back to its start, this third draw would equal first.
    EXPECT_NE(platform::random(), first);
    platform::resetMachine();
    EXPECT_EQ(platform::randomState(), 327680u);
    EXPECT_EQ(platform::random(), first);
}

TEST_F(MiscTest, DateStringIsTheHostsDate) {
    EXPECT_EQ(platform::dateString(), "2026-12-21");
    platform::HeadlessHost other("2024-03-05");
    platform::setHost(&other);
    EXPECT_EQ(platform::dateString(), "2024-03-05");
    // other dies with this test, so the fixture's host has to go back before that. The check above
    // is an EXPECT, so this line runs even after a mismatch.
    platform::setHost(&host);
}

}  // namespace
