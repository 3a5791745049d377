// SPDX-License-Identifier: GPL-3.0-or-later
// The host hears of a save only once it is complete: the new file whole and in
// place (the browser host copies it to the page's storage then), and never of
// a read, an abandoned save or a failed one.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/record_file.h"
#include "platform/machine.h"

namespace {

using namespace platform;

// Records each completed save with the file's bytes as they are at that moment.
class SaveWatchingHost : public HeadlessHost {
public:
    using HeadlessHost::HeadlessHost;
    // Appends one entry to each of the three vectors, so the same index in all of them belongs to
    // the same save. Existence is tested first because readWhole needs a file it can open; a
    // missing one is recorded as "(missing)", which then fails the comparison of contents.
    void fileSaved(const std::string& name) override {
        saves.push_back(name);
        contents.push_back(std::filesystem::exists(name) ? readWhole(name) : "(missing)");
        leftovers.push_back(std::filesystem::exists(name + ".tmp"));
    }
    // The file must exist, as the result of fopen goes to fread untested. Reads in binary, 512
    // bytes at a time, until fread returns 0, so an empty file gives an empty string.
    static std::string readWhole(const std::string& name) {
        std::FILE* f = std::fopen(name.c_str(), "rb");
        std::string data;
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
        std::fclose(f);
        return data;
    }
    std::vector<std::string> saves, contents;
    std::vector<bool> leftovers;
};

class FileSavedTest : public MachineFixture {
protected:
    SaveWatchingHost watcher{"2026-12-21"};
    void SetUp() override {
        MachineFixture::SetUp();
        // Comes after the base SetUp, so that nothing done there can replace the watcher.
        setHost(&watcher);
    }
};

// Writes ten records, with first fields 0, 100, ... 900, and leaves the output open: each case
// decides how the save ends.
void writeTable() {
    openForOutput("PUFFY_W.DAT");
    for (int i = 0; i < 10; ++i)
        writeRecordFields({float(100 * i), 3.0f, std::string("AB"), std::string("2026-12-21")});
}

TEST_F(FileSavedTest, OnlyACompletedSaveIsReportedAndThenTheFileIsWhole) {
    // Taken before the loop, while no case has yet written to the file.
    const std::string shipped = SaveWatchingHost::readWhole("PUFFY_W.DAT");
    const struct {
        const char* what;
        std::function<void()> run;
        bool reported;
    } cases[] = {
        {"a save closed",
         [] {
             writeTable();
             closeAll();
         },
         true},
        {"a save closed by the machine's own reset",
         [] {
             writeTable();
             closeFile();
         },
         true},
        {"a save abandoned at the program's end",
         [] {
             writeTable();
             abandonOutput();
         },
         false},
        {"a read",
         [] {
             openForInput("PUFFY_W.DAT");
             closeAll();
         },
         false},
        {"a save that cannot start", [] { errorOf([] { openForOutput("no/such/folder/PUFFY_W.DAT"); }); }, false},
    };
    for (const auto& c : cases) {
        // One watcher serves all the cases, so entries of the case before must go.
        watcher.saves.clear();
        watcher.contents.clear();
        watcher.leftovers.clear();
        // copy_file without an overwrite option throws when the target exists, so the last case's
        // file is removed first.
        std::filesystem::remove("PUFFY_W.DAT");
        std::filesystem::copy_file(std::filesystem::path(PUFFY_SOURCE_DIR) / "data" / "PUFFY_W.DAT", "PUFFY_W.DAT");
        c.run();
        const std::string after = SaveWatchingHost::readWhole("PUFFY_W.DAT");
        if (c.reported) {
            // Comparing the whole vector also catches a second report. It is an ASSERT because the
            // checks below read element 0.
            ASSERT_EQ(watcher.saves, std::vector<std::string>{"PUFFY_W.DAT"}) << c.what;
            EXPECT_EQ(watcher.contents[0], after) << c.what << ": the whole new file, already in place";
            // Without this, a save that changed nothing would pass the comparison above.
            EXPECT_NE(after, shipped) << c.what;
            EXPECT_FALSE(watcher.leftovers[0]) << c.what << ": no temporary file left";
        } else {
            EXPECT_TRUE(watcher.saves.empty()) << c.what;
            EXPECT_EQ(after, shipped) << c.what << ": the old file untouched";
        }
    }
}

}  // namespace
