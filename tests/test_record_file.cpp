// SPDX-License-Identifier: GPL-3.0-or-later
// File channel 1: lines of fields, reading them back, errors, and safe saving.
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/record_file.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"

namespace {

using namespace platform;

using RecordFileTest = MachineFixture;

// A plain function, so that it can be handed to onKey as the handler that ends the program.
void stopNow() { endProgram(); }

TEST_F(RecordFileTest, BestPlayersLineWithFullWidthNameRoundTrips) {
    const std::string name = sj("ぷよ");
    // Two full-width characters take two bytes each in Shift-JIS; left as UTF-8 the name would be
    // 6 bytes long.
    ASSERT_EQ(name.size(), 4u);
    openForOutput("T.DAT");
    writeRecordFields({1000.0f, 3.0f, name, std::string("2026-12-21")});
    closeAll();
    // Numbers go out bare and text in quotes, with a lone comma between fields and CR LF at the
    // end. The table's reader depends on this field order: score, level, name, date.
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

// The samples are all exact in single precision, so reading them back can be compared with plain
// equality. The display form drops the zero before the point: 0.5 becomes .5 and -0.25 becomes
// -.25.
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
        // The fields are passed as a braced list, whose length is fixed where it is written, so
        // each length needs its own call. A case with five values would write nothing and fail the
        // comparison below.
        if (c.values.size() == 1) writeRecordFields({c.values[0]});
        if (c.values.size() == 2) writeRecordFields({c.values[0], c.values[1]});
        if (c.values.size() == 3) writeRecordFields({c.values[0], c.values[1], c.values[2]});
        if (c.values.size() == 4) writeRecordFields({c.values[0], c.values[1], c.values[2], c.values[3]});
        closeAll();
        EXPECT_EQ(readFile("N.DAT"), c.line);
        openForInput("N.DAT");
        for (float expected : c.values) {
            // No case holds -999, so a read that leaves the variable untouched shows as a
            // mismatch.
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
    // One call makes one whole line: the comma stands only between the fields of a call, and the
    // line end comes after its last one.
    for (int i = 1; i <= 3; ++i) writeRecordFields({static_cast<float>(i), std::string("x")});
    closeAll();
    EXPECT_EQ(readFile("L.DAT"), "1,\"x\"\r\n2,\"x\"\r\n3,\"x\"\r\n");
}

TEST_F(RecordFileTest, ReadFieldSplitsAtCommasAndLineEnds) {
    // Spaces and line ends before a field are skipped; unquoted strings lose trailing spaces;
    // LF-only and CR-only line ends count as line ends too.
    writeFile("R.DAT", "  12 , \"a, b\" ,plain text  ,\r\n-3.5E1\n\n\"\",x\r7");
    // The bytes hold seven fields. The comma inside the quotes belongs to its field, and the comma
    // followed by CR LF after "plain text" makes no empty field between it and -3.5E1.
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
    // The variable still held "plain text", so an empty result shows that the quoted empty field
    // was really read and stored, not skipped like the blank lines before it.
    EXPECT_EQ(s, "");
    readField(s);
    EXPECT_EQ(s, "x");
    // The 7 is still to come, and it has no line end after it: the end of the file must finish a
    // number as well as a separator does.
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
        {"1", true},         {"1\r\n", true},       {"1,", true}, {"1\x1a", true},  // old editors' end mark
        {"1\r\n\r\n", true}, {"1\r\n  \n", true},  // blank lines at the end hold no field
        {"1,2", false},      {"1\r\n\r\n2", false},
    };
    for (const auto& c : cases) {
        writeFile("E.DAT", c.bytes);
        openForInput("E.DAT");
        // Every sample starts with a field, so the end must not be reported before the first read.
        // After it, "1," counts as ended, because a comma with nothing behind it opens no further
        // field.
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
    // The text ends in 0x81 0x40, the full-width blank. It must come back whole, so neither
    // writing nor reading may trim it like an ordinary trailing space or split a two-byte
    // character.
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
    // The speed file is still open here: opening the table takes the channel over without a
    // closeAll in between.
    openForInput("PUFFY_W.DAT");
    int lines = 0;
    // Four reads make one line of the table. A line short of a field would shift all later reads,
    // and the last one would then stop with an error or meet text where it wants a number.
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
             // The file holds two numbers, so the third read is the one that fails. The next case
             // does the same with text, since the end has to be noticed for both kinds of field.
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
             // The 7 stands in quotes, which makes it text: a number read refuses it although the
             // digits alone would do.
             readField(v);
         },
         {"not a number", "WORDS.DAT"}},
        {[] {
             openForInput("HUGE.DAT");
             float v;
             // The largest single-precision number is about 3.4e38, so 1e39 has no finite value to
             // be read as.
             readField(v);
         },
         {"not a number", "HUGE.DAT", "1e39"}},
        {[] {
             openForInput("HUGE.DAT");
             std::string s;
             float v;
             // Read as text, the oversized first field passes, which brings the reader to -4e38
             // and tests the negative limit too.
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
        // The cases share one channel. Without this, the file left open by one case would still be
        // there for the last two, which need it closed to get their "not open".
        closeAll();
        std::string message = errorOf(c.action);
        // Only the telling words are looked for, so the rest of a message can be reworded without
        // touching this test.
        for (const std::string& w : c.words) EXPECT_NE(message.find(w), std::string::npos) << message;
    }
}

TEST_F(RecordFileTest, SaveReplacesTheFileOnlyWhenClosed) {
    writeFile("PUFFY_W.DAT", "old\r\n");
    openForOutput("PUFFY_W.DAT");
    writeRecordFields({1.0f});
    // The line is already written but not yet under the file's own name: until closeAll a reader
    // still finds the old contents.
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "old\r\n");
    closeAll();
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "1\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "PUFFY_W.DAT.tmp"));
}

TEST_F(RecordFileTest, ProgramEndingMidSaveLeavesTheOldFile) {
    const std::string old = readFile("PUFFY_W.DAT");
    // An empty table would make the comparison at the end prove very little.
    ASSERT_FALSE(old.empty());
    // STOP pressed while the table is being written: its handler ends the program.
    onKey(KEY_STOP, stopNow);
    keyOn(KEY_STOP);
    bool ended = runToEnd([&] {
        openForOutput("PUFFY_W.DAT");
        for (int i = 0; i < 10; ++i) {
            // The press comes after four of the ten lines, so the handler ends the program between
            // the open and closeAll. Were the press not taken during the save, all ten lines would
            // be written and the old table replaced.
            if (i == 4) host.pressAt(host.now(), "STOP");
            writeRecordFields({100.0f * i, 3.0f, std::string("AB"), std::string("2026-12-21")});
        }
        closeAll();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(readFile("PUFFY_W.DAT"), old);
    EXPECT_FALSE(std::filesystem::exists(dir / "PUFFY_W.DAT.tmp"));
}

// clearVariables has to finish an open save the way closeAll does, not drop it: the line written
// before it must be in the file.
TEST_F(RecordFileTest, ClearVariablesClosesAndKeepsAFinishedSave) {
    openForOutput("C.DAT");
    writeRecordFields({2.0f});
    game::clearVariables();
    EXPECT_EQ(readFile("C.DAT"), "2\r\n");
    // The channel is closed afterwards, so a further write is an error and cannot add to the
    // finished file.
    EXPECT_NE(errorOf([] { writeRecordFields({3.0f}); }), "(no error)");
}

// A complete save of a single number. The closeAll belongs to it, since the named file changes
// only then.
void saveOneLine(const std::string& name, float value) {
    openForOutput(name);
    writeRecordFields({value});
    closeAll();
}

namespace fs = std::filesystem;

TEST_F(RecordFileTest, SaveKeepsTheOldFilesPermissions) {
    // The modes differ from the usual 0644 of a new file, so they survive only if the save carries
    // them over. 0666 also shows that the umask does not cut them down, and 0444 that a read-only
    // file can still be replaced.
    for (fs::perms bits : {fs::perms(0600), fs::perms(0640), fs::perms(0666), fs::perms(0444), fs::perms(0604)}) {
        SCOPED_TRACE(static_cast<int>(bits));
        writeFile("P.DAT", "old\r\n");
        fs::permissions(dir / "P.DAT", bits);
        saveOneLine("P.DAT", 1);
        EXPECT_EQ(fs::status(dir / "P.DAT").permissions() & fs::perms::all, bits);
        EXPECT_EQ(readFile("P.DAT"), "1\r\n");
        // After the pass with 0444 the file could not be opened for writing, and writeFile at the
        // top of the next pass would fail.
        fs::permissions(dir / "P.DAT", fs::perms(0644));
    }
}

TEST_F(RecordFileTest, DataFileThatIsALinkIsSavedThroughIt) {
    fs::create_directories(dir / "kept" / "deeper");
    writeFile("kept/deeper/table.dat", "old\r\n");
    fs::permissions(dir / "kept" / "deeper" / "table.dat", fs::perms(0640));
    // A relative link to a relative link, the second in another folder.
    fs::create_symlink("deeper/table.dat", dir / "kept" / "hop");
    // The shipped table has to go first, because create_symlink fails when the name is already
    // taken.
    fs::remove(dir / "PUFFY_W.DAT");
    // The way is PUFFY_W.DAT to kept/hop to kept/deeper/table.dat. The second link's target counts
    // from the folder "kept"; taken from the data folder, deeper/table.dat would not exist.
    fs::create_symlink("kept/hop", dir / "PUFFY_W.DAT");
    saveOneLine("PUFFY_W.DAT", 2);
    // Renaming the new file onto the link's own name would turn the link into a plain file and
    // leave the real table old, so both links are checked as well as the contents.
    EXPECT_TRUE(fs::is_symlink(dir / "PUFFY_W.DAT"));
    EXPECT_TRUE(fs::is_symlink(dir / "kept" / "hop"));
    EXPECT_EQ(readFile("kept/deeper/table.dat"), "2\r\n");
    EXPECT_EQ(fs::status(dir / "kept" / "deeper" / "table.dat").permissions() & fs::perms::all, fs::perms(0640));
    for (const fs::path& folder : {dir, dir / "kept", dir / "kept" / "deeper"})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // A link to a file not made yet, given by its full path: the file is made there.
    fs::create_symlink(dir / "kept" / "new.dat", dir / "N.DAT");
    saveOneLine("N.DAT", 3);
    EXPECT_TRUE(fs::is_symlink(dir / "N.DAT"));
    EXPECT_EQ(readFile("kept/new.dat"), "3\r\n");

    // Links that lead round in a circle are reported, and nothing is replaced.
    fs::create_symlink("LOOP2.DAT", dir / "LOOP1.DAT");
    // LOOP1 leads to LOOP2 and back, so following the links never reaches a file. The open itself
    // has to give up and name the file that was asked for.
    fs::create_symlink("LOOP1.DAT", dir / "LOOP2.DAT");
    std::string message = errorOf([] { openForOutput("LOOP1.DAT"); });
    EXPECT_NE(message.find("LOOP1.DAT"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_symlink(dir / "LOOP1.DAT"));
}

TEST_F(RecordFileTest, WhatALeftOverTemporaryNameHoldsIsRemovedOrNamed) {
    // A save cut short left its temporary file: the next save replaces it.
    writeFile("PUFFY_W.DAT.tmp", "half a ta");
    saveOneLine("PUFFY_W.DAT", 4);
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "4\r\n");
    EXPECT_FALSE(fs::exists(dir / "PUFFY_W.DAT.tmp"));

    // A link by that name is removed, never written through.
    writeFile("victim.txt", "untouched");
    fs::create_symlink("victim.txt", dir / "PUFFY_W.DAT.tmp");
    saveOneLine("PUFFY_W.DAT", 5);
    // Opening the temporary name for writing while the link stood there would have emptied
    // victim.txt and put the record into it.
    EXPECT_EQ(readFile("victim.txt"), "untouched");
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "5\r\n");
    // symlink_status looks at the link itself; plain exists would follow it and tell about
    // victim.txt instead.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "PUFFY_W.DAT.tmp")));

    // A folder in its way cannot go: the report names it, and the old file stays.
    fs::create_directory(dir / "PUFFY_W.DAT.tmp");
    std::string message = errorOf([] { openForOutput("PUFFY_W.DAT"); });
    EXPECT_NE(message.find("PUFFY_W.DAT.tmp"), std::string::npos) << message;
    EXPECT_EQ(readFile("PUFFY_W.DAT"), "5\r\n");
}

TEST_F(RecordFileTest, SaveIntoAMissingFolderStopsTheProgram) {
    // The open already fails, before any field is written, and the message gives the name with its
    // folder as the caller wrote it.
    std::string message = errorOf([] { openForOutput("no_such_folder/X.DAT"); });
    EXPECT_NE(message.find("no_such_folder/X.DAT"), std::string::npos) << message;
}

// The fields of a file read by a layout of kinds (true: a number), the layout
// repeated until the file ends as the speed file is read; false when the
// reader refuses the file.
bool readRecords(const std::string& name, const std::vector<bool>& layout, std::vector<std::vector<Field>>& records) {
    records.clear();
    try {
        openForInput(name);
        // At most 20 records are read. A longer file still counts as accepted, with the rest left
        // unread, and a save of these records holds just the 20.
        while (!atEndOfFile() && records.size() < 20) {
            std::vector<Field> record;
            for (bool number : layout) {
                if (number) {
                    float v = 0;
                    readField(v);
                    record.emplace_back(v);
                } else {
                    std::string s;
                    readField(s);
                    record.emplace_back(s);
                }
            }
            // A record is kept only when all its fields were read. A file that ends in the middle
            // of one makes readField throw, and the whole file counts as refused.
            records.push_back(std::move(record));
        }
        closeAll();
        return true;
    } catch (const ProgramError&) {
        // The error leaves the file open, so it is closed here before the next one is tried.
        // Complete records read before the error stay in the list.
        closeFile();
        return false;
    }
}

// Writes one line per record, whatever line ends the fields were read from. As a braced list has a
// fixed length, records of one to four fields are handled, which covers the layouts used here; a
// longer one would be left out without a word.
void saveRecords(const std::string& name, const std::vector<std::vector<Field>>& records) {
    openForOutput(name);
    for (const std::vector<Field>& r : records) {
        if (r.size() == 1) writeRecordFields({r[0]});
        if (r.size() == 2) writeRecordFields({r[0], r[1]});
        if (r.size() == 3) writeRecordFields({r[0], r[1], r[2]});
        if (r.size() == 4) writeRecordFields({r[0], r[1], r[2], r[3]});
    }
    closeAll();
}

// Makes bytes readable in failure messages: CR becomes \x0d, and the backslash itself \x5c, so an
// escape cannot be mistaken for text from the file.
std::string visible(const std::string& bytes) {
    std::string out;
    // The bytes must be unsigned: a signed 0x82 would be widened to ffffff82 and overrun the two
    // digits and the small buffer.
    for (unsigned char c : bytes) {
        char buf[8];
        std::snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
        out += buf;
    }
    return out;
}

// Files made of the pieces a hand-edited or hostile file holds: quotes inside
// and after fields, stray separators, blanks, every kind of line end, the end
// mark, Shift-JIS and lone bytes, numbers of every length.
class FieldFileMaker {
public:
    // A fixed seed gives the same files on every run with the same standard library, so a reported
    // file number can be found again.
    explicit FieldFileMaker(uint32_t seed) : random_(seed) {}

    std::string number() {
        // These sit at the edges of single precision: 16777217 is the first whole number it cannot
        // hold, 1e-45 rounds to its smallest value above zero, -0 keeps a sign, and 4e38 is too
        // large and gets the file refused.
        static const char* const samples[] = {
            "0",   "7",   "-5",         ".5",       "95.5",          "1e5",    "-2.5E-3",
            "+12", "3.",  "1.00000012", "16777217", "123456789",     "3.4e38", "1e-45",
            "-0",  "0.1", "9999999",    "12345678", "1.2345678E+07", "4e38"};
        if (pick(3) == 0) return samples[pick(std::size(samples))];
        std::string s = pick(4) == 0 ? "-" : "";
        for (int i = 0, n = 1 + int(pick(12)); i < n; ++i) s += char('0' + pick(10));
        // The place runs from 1 to the full length, so the point never comes first: 123 can become
        // 1.23, 12.3 or 123., and -5 can become -.5 or -5.
        if (pick(2) == 0) s.insert(s.size() - pick(s.size()), ".");
        // Exponents go up to 39 either way, so some numbers pass the upper limit and others shrink
        // towards zero.
        if (pick(4) == 0) s += "E" + std::string(pick(2) ? "-" : "+") + std::to_string(pick(40));
        return s;
    }

    std::string text() {
        // The quote is listed twice to come up twice as often. The zero byte is built by count,
        // because a literal holding only that byte would give an empty string.
        static const std::string pieces[] = {"\"",
                                             "\"",
                                             ",",
                                             " ",
                                             "\t",
                                             "\r",
                                             "\n",
                                             "\r\n",
                                             "\x1a",
                                             "A",
                                             "AB",
                                             "x y",
                                             "5",
                                             "-",
                                             sj("ぷ"),
                                             sj("ｱ"),
                                             "\x82",
                                             "\x81\x5c",
                                             std::string(1, '\0'),
                                             "\xff",
                                             "\\",
                                             "2026-12-21"};
        std::string s;
        for (int i = 0, n = int(pick(8)); i < n; ++i) s += pieces[pick(std::size(pieces))];
        return s;
    }

    // Two times in ten the wanted kind is ignored, so number fields also get words or quotes. In
    // the quoted text of the last case a quote may turn up inside and close the field early.
    std::string field(bool isNumber) {
        switch (pick(10)) {
        case 0:
            return text();  // anything, quotes and all
        case 1:
            return "\"" + text() + "\"" + text();  // text after a closing quote
        default:
            return isNumber ? number() : (pick(2) ? "\"" + text() + "\"" : text());
        }
    }

    std::string separator() {
        // A line end may fall inside a record, since the reader takes it as a separator like a
        // comma. The last entry, a comma and then a line end, still separates just once.
        static const char* const separators[] = {",", ",", ", ", " ,", "\r\n", "\n", "\r", " ", "\t,", ",\r\n"};
        return separators[pick(std::size(separators))];
    }

    std::vector<bool> layout() {
        static const std::vector<bool> layouts[] = {
            {true, true, false, false}, {true, true, true}, {false}, {true}, {false, true}, {false, false, false}};
        // With the draw from all six below, the first two layouts together come up 7 times in 9.
        if (pick(3) > 0) return layouts[pick(2)];  // the two data files' own lines
        return layouts[pick(std::size(layouts))];
    }

    std::string file(const std::vector<bool>& layout) {
        std::string bytes;
        for (int record = 0, records = 1 + int(pick(3)); record < records; ++record)
            for (std::size_t i = 0; i < layout.size(); ++i) {
                bytes += field(layout[i]);
                bytes += i + 1 == layout.size() ? "\r\n" : separator();
            }
        if (pick(4) == 0) bytes += pick(2) ? "\r\n\r\n" : "\x1a";
        return bytes;
    }

    // Gives 0 to n - 1, both included. n must be at least 1, as 0 - 1 would wrap to the largest
    // size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

private:
    std::mt19937 random_;
};

// The numbers' bit patterns: equal floats may still differ in the sign of zero.
std::vector<uint32_t> bitsOf(const std::vector<std::vector<Field>>& records) {
    std::vector<uint32_t> bits;
    for (const auto& record : records)
        for (const Field& f : record)
            if (const float* v = std::get_if<float>(&f)) {
                uint32_t b;
                // Copying the bytes is the defined way to see a float's bits: 0 gives 00000000 and
                // -0 gives 80000000, though the two compare equal.
                std::memcpy(&b, v, sizeof b);
                bits.push_back(b);
            }
    return bits;
}

TEST_F(RecordFileTest, EveryFileTheReaderAcceptsReadsBackTheSameAfterASave) {
    const uint32_t seed = 20261221;
    FieldFileMaker maker(seed);
    int accepted = 0, withQuoteInside = 0, withLongNumber = 0;
    const int files = 2000;
    for (int n = 0; n < files; ++n) {
        const std::vector<bool> layout = maker.layout();
        const std::string bytes = maker.file(layout);
        writeFile("F.DAT", bytes);
        std::vector<std::vector<Field>> first, again;
        // A refused file proves nothing here. The promise covers only what the reader accepts:
        // saved and read again by the same layout, it must give the same fields.
        if (!readRecords("F.DAT", layout, first)) continue;
        ++accepted;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(n) + ": " + visible(bytes));
        // The save goes over the generated file, so the second read sees only what the writer made
        // of the fields.
        saveRecords("F.DAT", first);
        const std::string saved = readFile("F.DAT");
        ASSERT_TRUE(readRecords("F.DAT", layout, again)) << "saved as " << visible(saved);
        ASSERT_EQ(again, first) << "saved as " << visible(saved);
        ASSERT_EQ(bitsOf(again), bitsOf(first)) << "a sign of zero lost; saved as " << visible(saved);
        for (const auto& record : first)
            for (const Field& f : record) {
                if (const std::string* s = std::get_if<std::string>(&f))
                    withQuoteInside += s->find('"') != std::string::npos;
                // A number counts when its plain and exact forms differ, which is where saving the
                // plain form would lose digits.
                if (const float* v = std::get_if<float>(&f))
                    withLongNumber += numberPlainForm(*v) != numberExactForm(*v);
            }
    }
    // The generator must reach the cases that used to break, not only easy files.
    EXPECT_GT(accepted, files / 6);
    // These counts guard the test itself: if a change to the maker or the reader left hardly any
    // such fields, the loop above would pass without testing them.
    EXPECT_GT(withQuoteInside, 25);
    EXPECT_GT(withLongNumber, 25);
}

TEST_F(RecordFileTest, FieldsThatUsedToSaveUnreadableReadBackTheSame) {
    const struct {
        const char* file;
        const char* name;   // the third field as read
        const char* saved;  // the whole file as saved
    } cases[] = {
        // A quote inside a bare field: written bare again, since quotes cannot hold it.
        {"5,0,AB\"C,2026-12-21\r\n", "AB\"C", "5,0,AB\"C,\"2026-12-21\"\r\n"},
        {"5,0,AB\"\",\"2026-12-21\"\r\n", "AB\"\"", "5,0,AB\"\",\"2026-12-21\"\r\n"},
        // More digits than the display form shows: written with as many as it takes.
        {"12345678,1.00000012,\"A\",\"D\"\r\n", "A", "1.2345678E+07,1.0000001,\"A\",\"D\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile("Q.DAT", c.file);
        std::vector<std::vector<Field>> first, again;
        ASSERT_TRUE(readRecords("Q.DAT", {true, true, false, false}, first));
        EXPECT_EQ(std::get<std::string>(first.at(0).at(2)), c.name);
        saveRecords("Q.DAT", first);
        // The bare date comes back in quotes, as nothing in it prevents them. 1.00000012 becomes
        // 1.0000001, which is shorter but reads as the same single-precision number.
        EXPECT_EQ(readFile("Q.DAT"), c.saved);
        ASSERT_TRUE(readRecords("Q.DAT", {true, true, false, false}, again));
        EXPECT_EQ(again, first);
    }
}

TEST_F(RecordFileTest, AFieldNoReadCouldGiveBackIsNotSavedAndTheOldFileStays) {
    writeFile("K.DAT", "old\r\n");
    // The first text needs quotes for its comma but holds a quote itself, and the second, written
    // bare, would begin like a quoted field. Neither form gives them back.
    const Field unwritable[] = {std::string("A\",B"), std::string("\" lead"), std::string("line\r\nend"),
                                std::string("end\x1amark"), std::numeric_limits<float>::infinity()};
    for (const Field& f : unwritable) {
        openForOutput("K.DAT");
        // The 1 in front could be written, yet one bad field refuses the whole record.
        std::string message = errorOf([&] { writeRecordFields({1.0f, f}); });
        EXPECT_NE(message.find("K.DAT"), std::string::npos) << message;
        EXPECT_NE(message.find("reads back"), std::string::npos) << message;
        EXPECT_EQ(readFile("K.DAT"), "old\r\n");
        // The temporary file is gone as soon as the write fails, without waiting for a closeAll.
        EXPECT_FALSE(std::filesystem::exists(dir / "K.DAT.tmp"));
        // With the channel closed, a caller that carries on after the error cannot complete the
        // save and replace the old file with a part of the records.
        EXPECT_NE(errorOf([] { writeRecordFields({2.0f}); }), "(no error)") << "the channel is closed";
    }
}

}  // namespace
