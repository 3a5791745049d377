// SPDX-License-Identifier: GPL-3.0-or-later
// The speed setting's file: reading to the last line, writing one line, and
// the errors a missing or short file gives.
#include <string>

#include "machine_fixture.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "records/records.h"
#include "shared/state.h"

namespace {

// Sets and checks the three values of the setting together, in the order they have on the file's
// line.
class SpeedFileTest : public MachineFixture {
protected:
    static void set(float count, float bar, float factor) {
        game::state.delayCount = count;
        game::state.speedBar = bar;
        game::state.delayFactor = factor;
    }
    static void expectSetting(float count, float bar, float factor) {
        EXPECT_EQ(game::state.delayCount, count);
        EXPECT_EQ(game::state.speedBar, bar);
        EXPECT_EQ(game::state.delayFactor, factor);
    }
};

TEST_F(SpeedFileTest, ShippedSettingLoads) {
    // Nothing is written first, so this reads the file that the fixture's folder starts with.
    game::loadSpeedSetting();
    expectSetting(8, 65, 100);
}

TEST_F(SpeedFileTest, LastLineOfTheFileWins) {
    writeFile("PUFFY_S.DAT", "1,2,3\r\n4,5.5,6\r\n");
    game::loadSpeedSetting();
    expectSetting(4, 5.5f, 6);

    // The same lines the other way round, so that it is the position that decides and not the
    // larger numbers.
    writeFile("PUFFY_S.DAT", "4,5.5,6\r\n1,2,3\r\n");
    game::loadSpeedSetting();
    expectSetting(1, 2, 3);
}

TEST_F(SpeedFileTest, EmptyFileLeavesTheValuesAsTheyWere) {
    writeFile("PUFFY_S.DAT", "");
    set(0, 0, 0);
    game::loadSpeedSetting();
    expectSetting(0, 0, 0);

    set(3, 40, 7);
    // Values other than zero show that an empty file does not reset them either.
    game::loadSpeedSetting();
    expectSetting(3, 40, 7);
}

TEST_F(SpeedFileTest, SaveWritesOneLineThatLoadsBack) {
    const struct {
        float count, bar, factor;
        // The exact text on disk: a fraction below 1 has no zero before its point, and the line
        // ends in CR and LF.
        const char* line;
    } cases[] = {
        {8, 65, 100, "8,65,100\r\n"},     {19, 0.5f, 100, "19,.5,100\r\n"}, {1, 95.5f, 150, "1,95.5,150\r\n"},
        {-8, 102, 100, "-8,102,100\r\n"}, {13, -3, 0, "13,-3,0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        writeFile("PUFFY_S.DAT", "1,2,3\r\n4,5,6\r\n");  // old contents are replaced, not added to
        set(c.count, c.bar, c.factor);
        game::saveSpeedSetting();
        EXPECT_EQ(readFile("PUFFY_S.DAT"), c.line);
        set(0, 0, 0);
        // The values were set to zero just before, so they can only have come back from the file.
        game::loadSpeedSetting();
        expectSetting(c.count, c.bar, c.factor);
    }
}

TEST_F(SpeedFileTest, MissingOrShortFileStopsWithAnError) {
    // The third case has a good first line, but reading goes on to the last, where two values are
    // missing.
    const struct {
        const char* contents;  // nullptr: no file
        const char* words;     // in the report
    } cases[] = {
        {nullptr, "file not found: PUFFY_S.DAT"},
        {"1,2\r\n", "input past end of PUFFY_S.DAT"},
        {"8,65,100\r\n4\r\n", "input past end of PUFFY_S.DAT"},
        {"8,fast,100\r\n", "not a number in PUFFY_S.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents ? c.contents : "(no file)");
        // Removed for every case, since the fixture's own file or the last case's would otherwise
        // be found where none should be.
        std::filesystem::remove(dir / "PUFFY_S.DAT");
        if (c.contents) writeFile("PUFFY_S.DAT", c.contents);
        try {
            game::loadSpeedSetting();
            ADD_FAILURE() << "loaded without an error";
        } catch (const platform::ProgramError& error) {
            EXPECT_NE(error.message.find(c.words), std::string::npos) << error.message;
        }
        // The error breaks the reading off, so files still open are closed before the next case
        // replaces this one.
        platform::closeAll();
    }
}

}  // namespace
