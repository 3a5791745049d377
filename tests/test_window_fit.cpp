// SPDX-License-Identifier: GPL-3.0-or-later
// A window that fits: the scale chosen for the desktop's usable area and the
// window manager's frame, and the window placed wholly inside it. The
// arithmetic on its own, then the real program on virtual X servers of
// several sizes, bare and under a window manager with a panel's margin.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/options.h"
#include "platform/hosts/settings.h"
#include "platform/hosts/window_fit.h"
#include "window_support.h"

namespace fs = std::filesystem;
using platform::WindowFrame;

namespace {

bool parseArgs(std::vector<std::string> args, platform::Options& options, std::string& error) {
    args.insert(args.begin(), "puffy_world");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

}  // namespace

// "fit" is the default, in the file and as an option; a number gives the scale and ends the fitting.
TEST(FitSetting, FitIsTheDefaultAndANumberFromTheFileOrAnOptionReplacesIt) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> args;
        bool fit;
        int scale;
    } cases[] = {
        {"nothing given", "", {}, true, 2},
        {"the default file", platform::defaultSettingsText(), {}, true, 2},
        {"a number in the file", "[display]\nscale = 3\n", {}, false, 3},
        {"fit in the file, in any case", "[display]\nscale = FIT\n", {}, true, 2},
        {"an option's number over the file's fit", "[display]\nscale = fit\n", {"--scale", "4"}, false, 4},
        {"the option's fit over the file's number", "[display]\nscale = 5\n", {"--scale=fit"}, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Settings settings;
        std::vector<platform::SettingsProblem> problems;
        platform::parseSettings(c.file, settings, problems);
        EXPECT_TRUE(problems.empty());
        platform::Options options;
        std::string error;
        ASSERT_TRUE(parseArgs(c.args, options, error)) << error;
        ASSERT_TRUE(platform::applyOverrides(options, settings, error)) << error;
        EXPECT_EQ(settings.fitScale, c.fit);
        EXPECT_EQ(settings.scale, c.scale);
    }
    // A word that is not "fit" is no number either, and says what a number needs as before.
    platform::Options options;
    std::string error;
    EXPECT_FALSE(parseArgs({"--scale", "fits"}, options, error));
    EXPECT_EQ(error, "--scale needs a whole number from 1 to 16, not \"fits\"");
}

// Whole scales only, the frame counted, both sides checked, 4:3 taller.
TEST(FitOnScreen, TheLargestScaleThatFitsCountsTheFrameAndTheShape) {
    const WindowFrame none{}, frame{20, 1, 5, 1};
    const struct {
        SDL_Rect usable;
        WindowFrame frame;
        bool aspect;
        int scale;
    } cases[] = {
        {{0, 0, 1280, 1024}, none, false, 2},    {{0, 0, 1280, 800}, none, false, 2},
        {{0, 0, 1280, 799}, none, false, 1},     {{0, 0, 1279, 1024}, none, false, 1},
        {{0, 40, 1920, 1040}, frame, false, 2},  {{0, 0, 1282, 825}, frame, false, 2},
        {{0, 0, 1282, 824}, frame, false, 1},    {{0, 0, 1920, 1200}, none, false, 3},
        {{0, 0, 1920, 1200}, frame, false, 2},   {{0, 0, 1920, 1080}, none, true, 2},
        {{0, 0, 3840, 2160}, frame, false, 5},   {{0, 0, 10240, 6400}, none, false, 16},
        {{0, 0, 20000, 20000}, none, false, 16}, {{0, 0, 320, 200}, none, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.usable.w) + " x " + std::to_string(c.usable.h));
        EXPECT_EQ(platform::largestFittingScale(c.usable, c.frame, c.aspect, 16), c.scale);
    }
}

TEST(FitOnScreen, AGivenScaleStaysWhenItFitsAndIsReducedWithAMessageWhenNot) {
    const SDL_Rect laptop{0, 0, 1366, 728};
    const WindowFrame frame{20, 1, 5, 1};
    std::string message;
    EXPECT_EQ(platform::chosenScale(1, false, laptop, frame, false, message), 1);
    EXPECT_EQ(message, "");
    EXPECT_EQ(platform::chosenScale(1, true, {0, 0, 3840, 2160}, frame, false, message), 5) << "fit ignores the number";
    EXPECT_EQ(message, "");
    EXPECT_EQ(platform::chosenScale(3, false, laptop, frame, false, message), 1);
    EXPECT_EQ(message,
              "scale 3 does not fit the screen (its window is 1922 x 1225 with its frame, the screen has 1366 x 728 "
              "free): the window opens at scale 1");
}

// The frame, not only the picture, is centred in the usable area; one too big keeps its title bar in it.
TEST(FitOnScreen, TheWindowAndItsFrameAreCentredInTheUsableArea) {
    const WindowFrame frame{20, 1, 5, 1};
    const SDL_Point centred = platform::centredPlace({1280, 800}, {0, 40, 1920, 1040}, frame);
    EXPECT_EQ(centred.x, (1920 - 1282) / 2 + 1);
    EXPECT_EQ(centred.y, 40 + (1040 - 825) / 2 + 20);
    const SDL_Point tooBig = platform::centredPlace({640, 400}, {100, 50, 500, 300}, frame);
    EXPECT_EQ(tooBig.x, 101);
    EXPECT_EQ(tooBig.y, 70);
}

namespace {

// A window manager on a virtual display: openbox, which frames each window
// and keeps a margin at the top of the screen as a panel would.
class WindowManager {
public:
    WindowManager(const std::string& display, const fs::path& folder, int topMargin) {
        const fs::path config = folder / "rc.xml";
        std::ofstream(config) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                              << "<margins><top>" << topMargin
                              << "</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
                              << "</openbox_config>\n";
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            setenv("DISPLAY", display.c_str(), 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("openbox", "openbox", "--config-file", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowManager() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitFor(pid_, 10);
        }
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    pid_t pid_ = -1;
};

std::string outputOf(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

// The numbers after "NAME = " or "NAME: " in xprop's output, or none.
std::vector<int> numbersAfter(const std::string& text, const std::string& name) {
    std::vector<int> numbers;
    const std::size_t at = text.find(name);
    if (at == std::string::npos) return numbers;
    std::istringstream in(text.substr(text.find_first_of("=:", at) + 1));
    for (std::string word; in >> word && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-');)
        numbers.push_back(std::stoi(word));
    return numbers;
}

struct Placed {
    int x = 0, y = 0, w = 0, h = 0;  // the picture, on the screen
    WindowFrame frame;
    SDL_Rect usable{};
    bool operator==(const Placed& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Where the program's window is, as the X server has it; w is 0 while there is none.
Placed placedWindow(const std::string& display) {
    const std::string env = "DISPLAY='" + display + "' ";
    Placed p;
    const std::string info = outputOf(env + "xwininfo -name PUFFY_WORLD 2>/dev/null");
    if (info.find("Width:") == std::string::npos) return p;
    p.x = numbersAfter(info, "Absolute upper-left X").at(0);
    p.y = numbersAfter(info, "Absolute upper-left Y").at(0);
    p.w = numbersAfter(info, "Width").at(0);
    p.h = numbersAfter(info, "Height").at(0);
    const std::vector<int> frame = numbersAfter(outputOf(env + "xprop -name PUFFY_WORLD _NET_FRAME_EXTENTS"), "=");
    if (frame.size() == 4) p.frame = {frame[2], frame[0], frame[3], frame[1]};
    const std::vector<int> area = numbersAfter(outputOf(env + "xprop -root _NET_WORKAREA"), "=");
    if (area.size() >= 4) p.usable = {area[0], area[1], area[2], area[3]};
    return p;
}

class WindowFit : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "openbox", "xwininfo", "xprop"})
            if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_TRUE(folders_.make(dir));
        std::ofstream(dir / "wait.txt") << "wait 60\n";
    }

    // Runs the program on a screen of `screen` (with openbox when `topMargin` >= 0) until its
    // window stands still; where it stood, with what the program said in `said`.
    Placed run(const std::string& screen, int topMargin, std::vector<std::string> args, std::string& said) {
        VirtualDisplay display(screen + "x24");
        EXPECT_FALSE(display.name().empty());
        std::unique_ptr<WindowManager> manager;
        if (topMargin >= 0) {
            manager = std::make_unique<WindowManager>(display.name(), dir, topMargin);
            // Up once it has set the work area.
            for (int i = 0;
                 i < 200 &&
                 numbersAfter(outputOf("DISPLAY='" + display.name() + "' xprop -root _NET_WORKAREA"), "=").empty();
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int log = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            setenv("DISPLAY", display.name().c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            args.insert(args.begin(), {"--script", "wait.txt", "--data-dir", "data"});
            std::vector<char*> argv = {const_cast<char*>(PUFFY_WORLD_EXE)};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(PUFFY_WORLD_EXE, argv.data());
            _exit(127);
        }
        // Still once two looks 200 ms apart agree.
        Placed last, now;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            now = placedWindow(display.name());
            if (now.w > 0 && now == last) break;
            last = now;
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(waitFor(pid, 20), 0);
        said = readBytes(dir / "err.txt");
        return now;
    }

    fs::path dir;

private:
    RunFolders folders_;
};

}  // namespace

// The window and its frame inside the usable area, centred, at the scale each screen allows.
TEST_F(WindowFit, TheWindowOpensWhollyOnScreenAtTheLargestScaleThatFits) {
    const struct {
        const char* screen;
        int topMargin;  // -1: no window manager
        std::vector<std::string> args;
        int width, height;
        const char* reduced;  // what the message says, "" for none
    } cases[] = {
        {"1280x1024", -1, {}, 1280, 800, ""},
        // Without a frame 2 just fits; openbox's title bar and border leave room only for 1.
        {"1280x808", -1, {}, 1280, 800, ""},
        {"1280x808", 0, {}, 640, 400, ""},
        {"1920x1080", 40, {}, 1280, 800, ""},
        {"2560x1440", 40, {}, 1920, 1200, ""},
        {"1920x1080", 40, {"--aspect"}, 1280, 960, ""},
        {"1920x1080", 40, {"--scale", "1"}, 640, 400, ""},
        {"1366x768", 40, {"--scale", "3"}, 640, 400, "scale 3 does not fit the screen"},
        {"1920x1080", 40, {"--scale", "16"}, 1280, 800, "scale 16 does not fit the screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.topMargin >= 0 ? " with openbox" : " bare") +
                     (c.args.empty() ? "" : " " + c.args[0] + " " + c.args.back()));
        std::string said;
        const Placed p = run(c.screen, c.topMargin, c.args, said);
        ASSERT_GT(p.w, 0) << "no window: " << said;
        EXPECT_EQ(p.w, c.width);
        EXPECT_EQ(p.h, c.height);
        if (*c.reduced)
            EXPECT_NE(said.find(std::string("puffy_world: ") + c.reduced), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("does not fit"), std::string::npos) << said;
        // A bare server has no work area: the whole screen is usable.
        SDL_Rect usable = p.usable;
        if (c.topMargin < 0) {
            EXPECT_EQ(p.frame.top + p.frame.left + p.frame.bottom + p.frame.right, 0);
            const std::string screen = c.screen;
            usable = {0, 0, std::stoi(screen), std::stoi(screen.substr(screen.find('x') + 1))};
        } else {
            EXPECT_EQ(usable.y, c.topMargin);
            EXPECT_GT(p.frame.top, 0) << "openbox gave the window no title bar";
        }
        const int left = p.x - p.frame.left, top = p.y - p.frame.top;
        const int right = p.x + p.w + p.frame.right, bottom = p.y + p.h + p.frame.bottom;
        EXPECT_GE(left, usable.x);
        EXPECT_GE(top, usable.y);
        EXPECT_LE(right, usable.x + usable.w);
        EXPECT_LE(bottom, usable.y + usable.h);
        // Centred: the space either side differs by a dot at most.
        EXPECT_LE(std::abs((left - usable.x) - (usable.x + usable.w - right)), 1);
        EXPECT_LE(std::abs((top - usable.y) - (usable.y + usable.h - bottom)), 1);
    }
}
