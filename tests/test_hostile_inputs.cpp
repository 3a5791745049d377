// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program reads, made hostile: a FIFO no one writes to, a
// link to an endless device, a file of two gigabytes. The program never
// waits on them nor reads them whole: it stops (or, for its own settings
// file, goes on with the defaults) at once, naming the file and what it is.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "executable_run.h"
#include "platform/hosts/settings.h"

namespace {

namespace fs = std::filesystem;

class HostileInputRun : public ExecutableRun {
protected:
    // The program, killed if it has not ended within a minute (a reader that waits for ever).
    int runBounded(const std::string& arguments) const {
        const std::string command = "cd '" + dir.string() + "' && timeout -s KILL 60 '" PUFFY_WORLD_EXE "' " +
                                    arguments + " >'" + (dir / "out.txt").string() + "' 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    // `path` made into one of the hostile kinds.
    void makeHostile(const fs::path& path, const std::string& kind) const {
        fs::remove(path);
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (kind == "zero") {
            fs::create_symlink("/dev/zero", path);
        } else {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t{1} << 31), 0);  // takes no room: a hole
            ::close(fd);
        }
    }
};

const char* const KINDS[] = {"fifo", "zero", "huge"};

// What the report says of a file of that kind; `most`, what such a file may hold.
std::string whatItIs(const std::string& kind, const std::string& what, std::size_t most) {
    if (kind == "fifo") return "it is a FIFO (named pipe), not a " + what;
    if (kind == "zero") return "it is a character device, not a " + what;
    return "at 2147483648 bytes or more it is too big for a " + what + " (at most " + std::to_string(most) + ")";
}

TEST_F(HostileInputRun, ADataFileThatIsNoFileOrTooBigStopsTheGameNamingIt) {
    for (const char* kind : KINDS) {
        for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"}) {
            SCOPED_TRACE(std::string(name) + " " + kind);
            ASSERT_TRUE(fs::remove_all(dir / "data") > 0);
            fs::create_directory(dir / "data");
            for (const char* n : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
                fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / n, dir / "data" / n);
            makeHostile(dir / "data" / name, kind);
            // The speed file is read before the level select, the table on the play screen after it.
            std::ofstream(dir / "script.txt")
                << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 3\npress RETURN\nwait 10\n";
            EXPECT_EQ(runBounded("--headless --script script.txt --data-dir data"), 1);
            EXPECT_NE(read("out.txt").find(std::string("puffy_world: error: cannot read ") + name + ": " +
                                           whatItIs(kind, "data file", 256 * 1024)),
                      std::string::npos)
                << read("out.txt");
        }
    }
}

TEST_F(HostileInputRun, AScriptReplayOrSettingsFileThatIsNoFileOrTooBigIsRefusedNamingIt) {
    std::ofstream(dir / "ok.txt") << "wait 1\n";
    struct Case {
        const char* option;
        const char* what;
        const char* file;  // the file made hostile
        const char* rest;  // the other options
        std::size_t most;
    } cases[] = {
        {"--script", "script", "bad", "--headless --data-dir data", 64 << 20},
        {"--replay", "replay", "bad", "--headless", 64 << 20},
        {"--settings", "settings file", "bad", "--headless --script ok.txt --data-dir data", 64 << 10},
    };
    for (const Case& c : cases) {
        for (const char* kind : KINDS) {
            SCOPED_TRACE(std::string(c.option) + " " + kind);
            makeHostile(dir / c.file, kind);
            EXPECT_EQ(runBounded(std::string(c.rest) + " " + c.option + " " + c.file), 2);
            EXPECT_NE(read("out.txt").find(std::string("puffy_world: cannot read ") + c.what + " " + c.file + ": " +
                                           whatItIs(kind, c.what, c.most)),
                      std::string::npos)
                << read("out.txt");
        }
    }
}

TEST_F(HostileInputRun, TheDataFoldersOwnSettingsFileThatIsNoFileLeavesTheDefaults) {
    std::ofstream(dir / "ok.txt") << "wait 1\n";
    for (const char* kind : KINDS) {
        SCOPED_TRACE(kind);
        makeHostile(dir / "data" / platform::SETTINGS_FILE_NAME, kind);
        EXPECT_EQ(runBounded("--headless --script ok.txt --data-dir data"), 0);
        EXPECT_EQ(read("out.txt"), std::string("puffy_world: cannot read puffy_world.ini: ") +
                                       whatItIs(kind, "settings file", 64 << 10) + "; using the defaults\n");
    }
}

TEST_F(HostileInputRun, ASettingsFileOfManyBadLinesOrNoTextIsReportedInAFewLines) {
    std::ofstream(dir / "ok.txt") << "wait 1\n";
    auto reportLines = [&] {
        const std::string out = read("out.txt");
        return std::count(out.begin(), out.end(), '\n');
    };
    std::string bad = "[display]\n";
    for (int i = 0; i < 20; ++i) bad += "nonsense " + std::to_string(i) + "\n";
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME, std::ios::trunc) << bad;
    EXPECT_EQ(runBounded("--headless --script ok.txt --data-dir data"), 0);
    EXPECT_EQ(reportLines(), 9) << read("out.txt");
    EXPECT_NE(read("out.txt").find("puffy_world: puffy_world.ini: and 12 more lines that cannot be used (ignored)\n"),
              std::string::npos)
        << read("out.txt");

    // Bytes of every kind, as a file of something else would hold.
    std::string binary;
    uint32_t seed = 2026;
    for (int i = 0; i < 20000; ++i) binary += static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
    std::ofstream(dir / "data" / platform::SETTINGS_FILE_NAME, std::ios::trunc | std::ios::binary) << binary;
    EXPECT_EQ(runBounded("--headless --script ok.txt --data-dir data"), 0);
    EXPECT_EQ(read("out.txt"),
              "puffy_world: puffy_world.ini: not a settings file: it holds a NUL byte; using the defaults\n");
}

TEST_F(HostileInputRun, WhatAKilledSaveLeftIsGoneWhenTheGameStarts) {
    std::ofstream(dir / "data" / "PUFFY_W.DAT.k1lLeD42.tmp") << "half a ta";
    std::ofstream(dir / "data" / "PUFFY_S.DAT.Zz9Yy8Xx.tmp") << "8,6";
    std::ofstream(dir / "data" / "notes.tmp") << "the player's own";
    std::ofstream(dir / "ok.txt") << "wait 1\n";
    EXPECT_EQ(runBounded("--headless --script ok.txt --data-dir data"), 0) << read("out.txt");
    EXPECT_FALSE(fs::exists(dir / "data" / "PUFFY_W.DAT.k1lLeD42.tmp"));
    EXPECT_FALSE(fs::exists(dir / "data" / "PUFFY_S.DAT.Zz9Yy8Xx.tmp"));
    EXPECT_TRUE(fs::exists(dir / "data" / "notes.tmp"));
}

}  // namespace
