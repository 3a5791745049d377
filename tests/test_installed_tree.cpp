// SPDX-License-Identifier: GPL-3.0-or-later
// The tree `cmake --install` makes: every file in its place, and the installed
// program running from it, seeding a player's folder on its first start and
// never overwriting the player's files. The program in the build tree keeps
// reading the current folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hosts/run.h"

namespace {

namespace fs = std::filesystem;

const char* const APP_ID = "org.puffy_world.puffy_world";
// The title, and its picture, three seconds in: reads neither data file.
const char* const TITLE_SCRIPT = "wait 3\nshot title.png\n";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

fs::path makeTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "puffy_install_XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

// Width, height and colour type of a PNG; false when it is no PNG.
bool pngHeader(const std::string& bytes, unsigned& width, unsigned& height, int& colourType) {
    if (bytes.size() < 26 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    auto big = [&](size_t at) {
        unsigned v = 0;
        for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    width = big(16);
    height = big(20);
    colourType = static_cast<unsigned char>(bytes[25]);
    return true;
}

class InstalledTree : public ::testing::Test {
protected:
    fs::path root;  // the prefix is root/usr; the player's home is root/home
    fs::path prefix;
    fs::path home;
    fs::path work;  // the folder the program is started in

    void SetUp() override {
        root = makeTempFolder();
        ASSERT_FALSE(root.empty());
        prefix = root / "usr";
        home = root / "home";
        work = root / "work";
        fs::create_directories(home);
        fs::create_directories(work);
        const std::string command = "'" PUFFY_CMAKE_COMMAND "' --install '" PUFFY_BUILD_DIR "' --prefix '" +
                                    prefix.string() + "' >'" + (root / "install.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << slurp(root / "install.log");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs `exe` with `args` from `work`, with HOME at `home` and the given
    // XDG_DATA_HOME (unset when empty); the exit status.
    int run(const std::string& exe, const std::string& args, const std::string& xdgDataHome = "") const {
        const std::string xdg = xdgDataHome.empty() ? "-u XDG_DATA_HOME" : "XDG_DATA_HOME='" + xdgDataHome + "'";
        const std::string command = "cd '" + work.string() + "' && env " + xdg + " HOME='" + home.string() + "' '" +
                                    exe + "' " + args + " >out.log 2>err.log";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    int runInstalled(const std::string& args, const std::string& xdgDataHome = "") const {
        return run((prefix / "bin" / "puffy_world").string(), args, xdgDataHome);
    }
    std::string err() const { return slurp(work / "err.log"); }
    fs::path shipped(const char* name) const { return fs::path(PUFFY_SOURCE_DIR) / "data" / name; }
};

TEST_F(InstalledTree, HoldsEveryFile) {
    const fs::path share = prefix / "share";
    struct stat exe {};
    ASSERT_EQ(stat((prefix / "bin" / "puffy_world").c_str(), &exe), 0) << "no program";
    EXPECT_TRUE(exe.st_mode & S_IXOTH) << "the program is not executable by everyone";

    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(slurp(share / "puffy_world" / name), slurp(shipped(name))) << name;

    const std::string desktop = slurp(share / "applications" / (std::string(APP_ID) + ".desktop"));
    // The menu starts the installed program by its full path.
    EXPECT_NE(desktop.find("\nExec=" + (prefix / "bin" / "puffy_world").string() + "\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("\nIcon=" + std::string(APP_ID) + "\n"), std::string::npos) << desktop;

    const std::string metainfo = slurp(share / "metainfo" / (std::string(APP_ID) + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<id>" + std::string(APP_ID) + "</id>"), std::string::npos) << metainfo;
    const std::string version = platform::versionText().substr(std::string("puffy_world ").size());
    EXPECT_NE(metainfo.find("<release version=\"" + version.substr(0, version.size() - 1) + "\""), std::string::npos)
        << "the metainfo's release is not the program's version";

    const fs::path docs = share / "doc" / "puffy-world";
    EXPECT_FALSE(slurp(docs / "copyright").empty());
    EXPECT_FALSE(slurp(docs / "changelog.gz").empty());

    // The icons: square RGBA pictures of the size their folder names.
    std::istringstream sizes(PUFFY_ICON_SIZES);
    int count = 0;
    for (std::string size; sizes >> size; ++count) {
        const fs::path icon = share / "icons" / "hicolor" / (size + "x" + size) / "apps" /
                              (std::string(APP_ID) + ".png");
        unsigned width = 0, height = 0;
        int colourType = -1;
        ASSERT_TRUE(pngHeader(slurp(icon), width, height, colourType)) << icon;
        EXPECT_EQ(width, static_cast<unsigned>(std::stoi(size))) << icon;
        EXPECT_EQ(height, width) << icon;
        EXPECT_EQ(colourType, 6) << icon << " has no transparency";
    }
    EXPECT_GE(count, 6);
}

// The manual page is made from the program's own option list: every option
// of --help is in it, so it cannot fall behind.
TEST_F(InstalledTree, ManualPageNamesEveryOption) {
    const fs::path page = prefix / "share" / "man" / "man6" / "puffy_world.6.gz";
    const std::string command = "gzip -dc '" + page.string() + "' >'" + (root / "page.6").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "no compressed manual page at " << page;
    const std::string text = slurp(root / "page.6");
    EXPECT_NE(text.find(".TH PUFFY_WORLD \"6\""), std::string::npos);
    EXPECT_NE(text.find(".SH FILES"), std::string::npos);
    std::istringstream usage(platform::usageText());
    int options = 0;
    for (std::string line; std::getline(usage, line);) {
        if (line.rfind("  --", 0) != 0) continue;
        std::string option = line.substr(2, line.find(' ', 2) - 2), escaped;
        for (char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(text.find("\\fB" + escaped + "\\fR"), std::string::npos) << option << " is not in the manual page";
        ++options;
    }
    EXPECT_GE(options, 8);
}

// The manual page's own sections: every file the program keeps, the keys of
// the host and the controller, and each exit status.
TEST_F(InstalledTree, ManualPageTellsTheFilesTheKeysAndTheExitStatuses) {
    const fs::path page = prefix / "share" / "man" / "man6" / "puffy_world.6.gz";
    const std::string command = "gzip -dc '" + page.string() + "' >'" + (root / "page.6").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "no compressed manual page at " << page;
    const std::string text = slurp(root / "page.6");
    auto section = [&text](const std::string& heading) {
        const std::size_t at = text.find(".SH " + heading + "\n");
        if (at == std::string::npos) return std::string();
        const std::size_t end = text.find("\n.SH ", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const std::string files = section("FILES"), keys = section("KEYS"), statuses = section("\"EXIT STATUS\"");
    for (const char* name : {"PUFFY_W.DAT", "PUFFY_S.DAT", "puffy_world.ini", "screenshots"})
        EXPECT_NE(files.find(name), std::string::npos) << name << " is not in FILES";
    // The host's own actions and STOP, by their default keys, and the controller's buttons.
    for (const char* key : {"Pause", "F12", "PrintScreen", "Ctrl+S", "Alt+Enter", "Guide", "Start", "Back", "d\\-pad"})
        EXPECT_NE(keys.find(key), std::string::npos) << key << " is not in KEYS";
    for (const char* status : {"0", "1", "2"})
        EXPECT_NE(statuses.find(".B " + std::string(status) + "\n"), std::string::npos) << status;
    EXPECT_EQ(text.find("Exit status:"), std::string::npos) << "the statuses twice";
}

// Started with no data folder, the installed program seeds the player's folder
// from the installed defaults and runs; a second start keeps the player's files.
TEST_F(InstalledTree, SeedsThePlayersFolderOnceAndRuns) {
    spit(work / "s.txt", TITLE_SCRIPT);
    ASSERT_EQ(runInstalled("--headless --script s.txt --date 2026-12-21"), 0) << err();
    const fs::path folder = home / ".local" / "share" / "puffy_world";
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(slurp(folder / name), slurp(shipped(name))) << name << " not seeded";
    // The script's picture goes to the folder the program was started in.
    unsigned width = 0, height = 0;
    int colourType = 0;
    ASSERT_TRUE(pngHeader(slurp(work / "title.png"), width, height, colourType));
    EXPECT_EQ(width, 640u);
    EXPECT_FALSE(fs::exists(work / "PUFFY_S.DAT"));

    spit(folder / "PUFFY_S.DAT", "the player's own\n");
    fs::remove(folder / "PUFFY_W.DAT");
    ASSERT_EQ(runInstalled("--headless --script s.txt --date 2026-12-21"), 0) << err();
    EXPECT_EQ(slurp(folder / "PUFFY_S.DAT"), "the player's own\n") << "a player's file was overwritten";
    EXPECT_EQ(slurp(folder / "PUFFY_W.DAT"), slurp(shipped("PUFFY_W.DAT"))) << "a missing file was not seeded again";
}

TEST_F(InstalledTree, FindsThePlayersFolderAsTheDesktopDoes) {
    spit(work / "s.txt", TITLE_SCRIPT);
    const struct {
        std::string xdgDataHome;  // "" = unset
        fs::path folder;
    } cases[] = {
        {"", home / ".local" / "share" / "puffy_world"},
        {(root / "xdg").string(), root / "xdg" / "puffy_world"},
        // Only an absolute XDG_DATA_HOME counts.
        {"relative/data", home / ".local" / "share" / "puffy_world"},
    };
    for (const auto& c : cases) {
        fs::remove_all(home);
        fs::remove_all(root / "xdg");
        fs::create_directories(home);
        EXPECT_EQ(runInstalled("--headless --script s.txt", c.xdgDataHome), 0) << c.xdgDataHome << ": " << err();
        EXPECT_EQ(slurp(c.folder / "PUFFY_W.DAT"), slurp(shipped("PUFFY_W.DAT"))) << "XDG_DATA_HOME=" << c.xdgDataHome;
    }
    EXPECT_FALSE(fs::exists(work / "relative"));

    // --data-dir chooses (and seeds) another folder; the home is left alone.
    fs::remove_all(home);
    fs::create_directories(home);
    EXPECT_EQ(runInstalled("--headless --script s.txt --data-dir mine"), 0) << err();
    EXPECT_EQ(slurp(work / "mine" / "PUFFY_S.DAT"), slurp(shipped("PUFFY_S.DAT")));
    EXPECT_FALSE(fs::exists(home / ".local"));
}

TEST_F(InstalledTree, ReportsAFolderItCannotMake) {
    spit(work / "s.txt", TITLE_SCRIPT);
    spit(root / "xdg", "a file, not a folder\n");
    EXPECT_EQ(runInstalled("--headless --script s.txt", (root / "xdg").string()), 1);
    EXPECT_NE(err().find("cannot make data folder"), std::string::npos) << err();
}

// Built, not installed: no player's folder; the data files are the current folder's.
TEST_F(InstalledTree, TheBuildTreeProgramKeepsToTheCurrentFolder) {
    spit(work / "s.txt", "wait 1\npress RETURN\nwait 2\npress RETURN\nwait 2\n");
    EXPECT_EQ(run(PUFFY_WORLD_EXE, "--headless --script s.txt"), 1);
    EXPECT_NE(err().find("PUFFY_S.DAT"), std::string::npos) << err();
    EXPECT_FALSE(fs::exists(home / ".local"));

    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"}) fs::copy_file(shipped(name), work / name);
    EXPECT_EQ(run(PUFFY_WORLD_EXE, "--headless --script s.txt"), 0) << err();
    EXPECT_FALSE(fs::exists(home / ".local"));
}

}  // namespace
