// File channel 1: lines of fields, reading them back, errors, and safe saving.
#include <filesystem>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/record_file.h"
#include "platform/sjis.h"

namespace {

using namespace platform;

using RecordFileTest = MachineFixture;

void stopNow() { endProgram(); }

TEST_F(RecordFileTest, BestPlayersLineWithFullWidthNameRoundTrips) {
    const std::string name = sj("ぷよ");
    ASSERT_EQ(name.size(), 4u);
    openForOutput("T.DAT");
    writeRecordFields({1000.0f, 3.0f, name, std::string("2026-12-21")});
    closeAll();
    EXPECT_EQ(readFile("T.DAT"), "1000,3,\"" + name + "\",\"2026-12-21\"\r\n");

    openForInput("T.DAT");
    float score = 0, level = 0;
    std::string readName, date;
    readField(score);
    readField(level);
    readField(readName);
    readField(date);
    EXPECT_EQ(score, 1000);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(readName, name);
    EXPECT_EQ(date, "2026-12-21");
    EXPECT_TRUE(atEndOfFile());
    closeAll();
}

TEST_F(RecordFileTest, NumbersAreWrittenInTheirShortestDisplayForm) {
    const struct {
        std::vector<float> values;
        const char* line;
    } cases[] = {
        {{5, 0.5f, 100}, "5,.5,100\r\n"},
        {{3, -5, 0.5f, 95.5f}, "3,-5,.5,95.5\r\n"},
        {{0}, "0\r\n"},
        {{-0.25f, 1234567}, "-.25,1234567\r\n"},
    };
    for (const auto& c : cases) {
        openForOutput("N.DAT");
        if (c.values.size() == 1) writeRecordFields({c.values[0]});
        if (c.values.size() == 2) writeRecordFields({c.values[0], c.values[1]});
        if (c.values.size() == 3) writeRecordFields({c.values[0], c.values[1], c.values[2]});
        if (c.values.size() == 4) writeRecordFields({c.values[0], c.values[1], c.values[2], c.values[3]});
        closeAll();
        EXPECT_EQ(readFile("N.DAT"), c.line);
        openForInput("N.DAT");
        for (float expected : c.values) {
            float v = -999;
            readField(v);
            EXPECT_EQ(v, expected) << c.line;
        }
        EXPECT_TRUE(atEndOfFile()) << c.line;
        closeAll();
    }
}

TEST_F(RecordFileTest, SeveralLinesFollowOneAnother) {
    openForOutput("L.DAT");
    for (int i = 1; i <= 3; ++i) writeRecordFields({static_cast<float>(i), std::string("x")});
    closeAll();
    EXPECT_EQ(readFile("L.DAT"), "1,\"x\"\r\n2,\"x\"\r\n3,\"x\"\r\n");
}

TEST_F(RecordFileTest, ReadFieldSplitsAtCommasAndLineEnds) {
    // Spaces and line ends before a field are skipped; unquoted strings lose trailing spaces;
    // LF-only and CR-only line ends count as line ends too.
    writeFile("R.DAT", "  12 , \"a, b\" ,plain text  ,\r\n-3.5E1\n\n\"\",x\r7");
    openForInput("R.DAT");
    float n = 0;
    std::string s;
    readField(n);
    EXPECT_EQ(n, 12);
    readField(s);
    EXPECT_EQ(s, "a, b");
    readField(s);
    EXPECT_EQ(s, "plain text");
    readField(n);
    EXPECT_EQ(n, -35);
    readField(s);
    EXPECT_EQ(s, "");
    readField(s);
    EXPECT_EQ(s, "x");
    EXPECT_FALSE(atEndOfFile());
    readField(n);
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(atEndOfFile());
}

TEST_F(RecordFileTest, EndOfFileComesAfterTheLastCharacter) {
    const struct {
        const char* bytes;
        bool endAfterOneField;
    } cases[] = {
        {"1", true}, {"1\r\n", true}, {"1,", true}, {"1\x1a", true},  // old editors' end mark
        {"1\r\n\r\n", true}, {"1\r\n  \n", true},  // blank lines at the end hold no field
        {"1,2", false}, {"1\r\n\r\n2", false},
    };
    for (const auto& c : cases) {
        writeFile("E.DAT", c.bytes);
        openForInput("E.DAT");
        EXPECT_FALSE(atEndOfFile());
        float v;
        readField(v);
        EXPECT_EQ(atEndOfFile(), c.endAfterOneField) << c.bytes;
        closeAll();
    }
}

TEST_F(RecordFileTest, ShiftJisBytesPassUntouched) {
    // 0x5C and 0x7C are trail bytes here, not backslash or bar.
    std::string bytes = sj("ソ表ｱ") + "\x81\x40";
    openForOutput("S.DAT");
    writeRecordFields({bytes});
    closeAll();
    openForInput("S.DAT");
    std::string back;
    readField(back);
    EXPECT_EQ(back, bytes);
}

TEST_F(RecordFileTest, ShippedDataFilesRead) {
    openForInput("PUFFY_S.DAT");
    float a, b, c;
    readField(a);
    readField(b);
    readField(c);
    EXPECT_EQ(a, 8);
    EXPECT_EQ(b, 65);
    EXPECT_EQ(c, 100);
    EXPECT_TRUE(atEndOfFile());
    openForInput("PUFFY_W.DAT");
    int lines = 0;
    while (!atEndOfFile()) {
        float score, level;
        std::string name, date;
        readField(score);
        readField(level);
        readField(name);
        readField(date);
        ++lines;
    }
    EXPECT_EQ(lines, 10);
}

TEST_F(RecordFileTest, ErrorsNameTheProblemAndTheFile) {
    writeFile("SHORT.DAT", "1,2\r\n");
    writeFile("WORDS.DAT", "abc,\"7\"\r\n");
    // Too big for single precision: kept, it would be saved as a word no read accepts.
    writeFile("HUGE.DAT", "1e39,-4e38\r\n");
    const struct {
        std::function<void()> action;
        std::vector<std::string> words;
    } cases[] = {
        {[] { openForInput("MISSING.DAT"); }, {"not found", "MISSING.DAT"}},
        {[] {
             openForInput("SHORT.DAT");
             float v;
             for (int i = 0; i < 3; ++i) readField(v);
         },
         {"past end", "SHORT.DAT"}},
        {[] {
             openForInput("SHORT.DAT");
             std::string s;
             for (int i = 0; i < 3; ++i) readField(s);
         },
         {"past end", "SHORT.DAT"}},
        {[] {
             openForInput("WORDS.DAT");
             float v;
             readField(v);
         },
         {"not a number", "WORDS.DAT", "abc"}},
        {[] {
             openForInput("WORDS.DAT");
             std::string s;
             float v;
             readField(s);
             readField(v);
         },
         {"not a number", "WORDS.DAT"}},
        {[] {
             openForInput("HUGE.DAT");
             float v;
             readField(v);
         },
         {"not a number", "HUGE.DAT", "1e39"}},
        {[] {
             openForInput("HUGE.DAT");
             std::string s;
             float v;
             readField(s);
             readField(v);
         },
         {"not a number", "HUGE.DAT", "-4e38"}},
        {[] { writeRecordFields({1.0f}); }, {"not open"}},
        {[] {
             float v;
             readField(v);
         },
         {"not open"}},
    };
    for (const auto& c : cases) {
        closeAll();
        std::string message = errorOf(c.action);
        for (const std::string& w : c.words) EXPECT_NE(message.find(w), std::string::npos) << message;
    }
}

TEST_F(RecordFileTest, SaveReplacesTheFileOnlyWhenClosed) {
    writeFile("PUFFY_W.DAT", "old\r\n");
    openForOutput("PUFFY_W.DAT");
    writeRecordFields({1.0f});
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "old\r\n");
    closeAll();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "1\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "PUFFY_W.DAT.tmp"));
}

TEST_F(RecordFileTest, ProgramEndingMidSaveLeavesTheOldFile) {
    const std::string old = readFile("PUFFY_W.DAT");
    ASSERT_FALSE(old.empty());
    // STOP pressed while the table is being written: its handler ends the program.
    onKey(KEY_STOP, stopNow);
    keyOn(KEY_STOP);
    bool ended = runToEnd([&] {
        openForOutput("PUFFY_W.DAT");
        for (int i = 0; i < 10; ++i) {
            if (i == 4) host.pressAt(host.now(), "STOP");
            writeRecordFields({100.0f * i, 3.0f, std::string("AB"), std::string("2026-12-21")});
        }
        closeAll();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(readFile("PUFFY_W.DAT"), old);
    EXPECT_FALSE(std::filesystem::exists(dir / "PUFFY_W.DAT.tmp"));
}

TEST_F(RecordFileTest, ClearVariablesClosesAndKeepsAFinishedSave) {
    openForOutput("C.DAT");
    writeRecordFields({2.0f});
    game::clearVariables();
    EXPECT_EQ(readFile("C.DAT"), "2\r\n");
    EXPECT_NE(errorOf([] { writeRecordFields({3.0f}); }), "(no error)");
}

TEST_F(RecordFileTest, SaveIntoAMissingFolderStopsTheProgram) {
    std::string message = errorOf([] { openForOutput("no_such_folder/X.DAT"); });
    EXPECT_NE(message.find("no_such_folder/X.DAT"), std::string::npos) << message;
}

}  // namespace
