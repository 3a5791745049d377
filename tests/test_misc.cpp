// The random-number generator and the date.
#include <cmath>

#include "machine_fixture.h"
#include "platform/misc.h"

namespace {

using MiscTest = MachineFixture;

TEST_F(MiscTest, FirstFiveRandomValuesOfARun) {
    const float expected[] = {0.7055475f, 0.5334240f, 0.5795186f, 0.2895625f, 0.3019480f};
    for (float e : expected) EXPECT_NEAR(platform::random(), e, 5e-8f);
}

TEST_F(MiscTest, RandomValuesAreTheStateOverTwoToTheTwentyFour) {
    for (int i = 0; i < 1000; ++i) {
        uint32_t before = platform::randomState();
        float v = platform::random();
        uint32_t after = platform::randomState();
        EXPECT_EQ(after, (uint64_t{before} * 16598013u + 12820163u) % 16777216u);
        EXPECT_EQ(v, static_cast<float>(after) / 16777216.0f);
        ASSERT_LT(v, 1.0f);
        ASSERT_GE(v, 0.0f);
    }
}

TEST_F(MiscTest, ResetStartsTheSequenceAgainButClearVariablesDoesNot) {
    float first = platform::random();
    platform::random();
    game::clearVariables();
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
    platform::setHost(&host);
}

}  // namespace
