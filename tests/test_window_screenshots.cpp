// SPDX-License-Identifier: GPL-3.0-or-later
// The window's picture: screenshots taken with a key, at the screen's size or
// as the window shows it, and where the picture lies in a window of any size.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/settings.h"
#include "platform/text_layer.h"
#include "window_host_fixture.h"
#include "platform/shown_screen.h"

namespace fs = std::filesystem;

namespace {

// A PNG's size and its dots as 0xRRGGBB.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> dots;
};

Picture readPng(const fs::path& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        p.dots.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
    return p;
}

std::vector<fs::path> pngsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".png") found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Something on the screen for a screenshot to show: a box and a word of text.
void drawSomething() {
    platform::fillBox(100, 100, 300, 200, 4);
    platform::drawLine(0, 399, 639, 0, 7);
    platform::locate(3, 5);
    platform::printText("SHOT");
}

}  // namespace

// PrintScreen and Ctrl+S save what a script's `shot` saves at the same moment,
// in the screenshot folder under a new name each time, and type nothing.
TEST_F(WindowHostInProcess, AScreenshotKeySavesWhatAShotWould) {
    fs::path dir;
    ASSERT_TRUE(runFolders.make(dir));
    const fs::path folder = dir / "screenshots";
    host->setScreenshotFolder(folder.string());
    drawSomething();
    platform::writeScreenshotPng((dir / "shot.png").string());
    const std::string shot = readBytes(dir / "shot.png");

    const std::pair<const char*, SDL_Event> keys[] = {
        {"PrintScreen", keyAt(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)},
        {"Ctrl+S", keyAt(SDL_SCANCODE_S, SDLK_s, KMOD_LCTRL)},
        {"PrintScreen again in the same second", keyAt(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)},
    };
    platform::resetEvents();
    std::size_t count = 0;
    for (const auto& [what, key] : keys) {
        SCOPED_TRACE(what);
        deliver({key});
        const std::vector<fs::path> saved = pngsIn(folder);
        ASSERT_EQ(saved.size(), ++count);
        const fs::path newest = *std::max_element(saved.begin(), saved.end(), [](const fs::path& a, const fs::path& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
        EXPECT_EQ(newest.filename().string().rfind("puffy_world_20", 0), 0u) << newest;
        EXPECT_EQ(readBytes(newest), shot);
    }
    EXPECT_EQ(platform::keyBufferCount(), 0) << "a screenshot key is no key of the machine";
}

// With scale_shots the picture is the window's, dot for dot: at scale 2 each
// screen dot is 2 x 2, at 4:3 each screen row 2.4 rows on average.
TEST_F(WindowHostInProcess, ScaledScreenshotsAreThePictureAsTheWindowShowsIt) {
    struct Case {
        const char* what;
        bool aspect;
        int width, height;
    };
    for (const Case& c : {Case{"at the screen's own shape", false, 1280, 800}, Case{"at 4:3", true, 1280, 960}}) {
        SCOPED_TRACE(c.what);
        platform::Settings settings;
        settings.scaleShots = true;
        settings.aspect = c.aspect;
        start(settings);
        int w = 0, h = 0;
        SDL_GetWindowSize(host->window(), &w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        fs::path dir;
        ASSERT_TRUE(runFolders.make(dir));
        host->setScreenshotFolder(dir.string());
        drawSomething();
        std::vector<uint32_t> frame;
        platform::composeFrame(frame);
        deliver({keyAt(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN)});
        const std::vector<fs::path> saved = pngsIn(dir);
        ASSERT_EQ(saved.size(), 1u);
        const Picture p = readPng(saved[0]);
        ASSERT_EQ(p.width, c.width);
        ASSERT_EQ(p.height, c.height);
        int wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int sx = x / 2, sy = static_cast<int>(y * 400LL / p.height);
                // Rows at the edge between two screen rows may go either way.
                const int other = std::min(399, static_cast<int>((y + 1) * 400LL / p.height));
                const uint32_t got = p.dots[static_cast<std::size_t>(y) * p.width + x];
                if (got != frame[sy * 640 + sx] && got != frame[other * 640 + sx]) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PictureRect, TheLargestWholeMultipleThatFitsCentred) {
    struct Case {
        int w, h;
        bool aspect;
        SDL_Rect expected;
    };
    const Case cases[] = {
        {1280, 800, false, {0, 0, 1280, 800}},
        {1920, 1080, false, {320, 140, 1280, 800}},
        {1920, 1200, false, {0, 0, 1920, 1200}},
        {1280, 960, true, {0, 0, 1280, 960}},
        {1280, 800, true, {320, 160, 640, 480}},  // 4:3 at scale 2 needs 960 rows
        {1920, 1080, true, {320, 60, 1280, 960}},
        {2560, 1440, true, {320, 0, 1920, 1440}},  // three times: 1920 across, 1440 rows
        {500, 400, true, {0, 12, 500, 375}},       // smaller than one picture: all of it, at its shape
    };
    for (const Case& c : cases) {
        const SDL_Rect r = platform::pictureRect(c.w, c.h, c.aspect);
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.w, r.h}),
                  (std::vector<int>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.w << " x " << c.h << (c.aspect ? " at 4:3" : "");
    }
}
