// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot keys' pictures: what each holds and where it is saved.
#include "platform/hosts/window_screenshot.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/hosts/screen_files.h"
#include "platform/hosts/window_host.h"
#include "platform/os/os.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"

namespace platform {

// For callers that don't need the reason: a folder that could not be made goes unreported here,
// and a path is returned all the same.
std::filesystem::path newScreenshotPath(const std::string& folder, std::time_t when) {
    std::string why;
    return newScreenshotPath(folder, when, why);
}

// Only picks a name and creates no file, so the name is not reserved. A path comes back even when
// the folder could not be made; the caller has to look at `why` before writing.
std::filesystem::path newScreenshotPath(const std::string& folder, std::time_t when, std::string& why) {
    namespace fs = std::filesystem;
    why.clear();
    char stamp[64];
    const os::LocalTime t = os::localTimeAt(static_cast<int64_t>(when));
    std::snprintf(stamp, sizeof stamp, "puffy_world_%04d-%02d-%02d_%02d-%02d-%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::error_code ec;
    fs::create_directories(os::pathOf(folder), ec);
    // An error counts only if the folder is really not there afterwards.
    if (ec && !fs::is_directory(os::pathOf(folder))) {
        // A separate code, so that making the path absolute cannot overwrite the error in `ec`
        // that the message ends with.
        std::error_code ignored;
        why = "cannot make the folder " + os::textOf(fs::absolute(os::pathOf(folder), ignored)) + ": " + ec.message();
    }
    fs::path path = os::pathOf(folder) / (std::string(stamp) + ".png");
    // With the plain name and _2 both taken, this stops at _3. If the look-up itself fails,
    // `exists` gives false and the loop ends with the name at hand.
    for (int n = 2; fs::exists(path, ec); ++n)  // two in one second
        path = os::pathOf(folder) / (std::string(stamp) + "_" + std::to_string(n) + ".png");
    return path;
}

void WindowHost::saveScreenshot() {
    std::vector<uint32_t> pixels;
    // While a frame is held, the picture is taken from it instead of being composed anew.
    if (heldFrame_) {
        pixels = *heldFrame_;
    } else {
        composeFrame(pixels);
    }
    pixels.resize(PAGE_DOTS);
    // These must always describe `pixels`, since the PNG is written from all three; scaleAsShown
    // changes them together or not at all.
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
    if (options_.settings.scaleShots) scaleAsShown(pixels, width, height);
    std::string why;
    std::error_code ec;
    // Named by its full path: the data folder is not where the player started the game.
    const std::filesystem::path path =
        std::filesystem::absolute(newScreenshotPath(screenshotFolder_, std::time(nullptr), why), ec);
    if (!why.empty()) {
        std::fprintf(stderr, "puffy_world: cannot save a screenshot: %s\n", why.c_str());
        showMessage("No screenshot: " + why);
        return;
    }
    try {
        writeRgbPng(os::textOf(path), pixels.data(), width, height);
    } catch (const ProgramError& error) {
        // A picture that could not be saved is no reason to stop the game.
        std::fprintf(stderr, "puffy_world: %s\n", error.message.c_str());
        showMessage("No screenshot: " + error.message);
        return;
    }
    std::fprintf(stderr, "puffy_world: screenshot saved: %s\n", os::textOf(path).c_str());
    showMessage("Screenshot saved: " + os::textOf(path.filename()));
}

void WindowHost::scaleAsShown(std::vector<uint32_t>& pixels, int& width, int& height) {
    // The picture as the window shows it: drawn again and read back before it is presented.
    int w = 0, h = 0;
    // The size in real pixels, which on a high-density display can be larger than the window's own
    // size.
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect target = shownRect(w, h);
    std::vector<uint32_t> scaled(static_cast<std::size_t>(target.w) * target.h);
    // The pitch is in bytes: four for each dot of a row.
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Blackens what lies outside `target`; the saved picture leaves those borders out, as only
    // `target` is read back.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    if (SDL_RenderReadPixels(renderer_, &target, SDL_PIXELFORMAT_RGB888, scaled.data(),
                             target.w * static_cast<int>(sizeof(uint32_t))) == 0) {
        pixels.swap(scaled);
        width = target.w;
        height = target.h;
    } else {
        // The caller's picture and size are still untouched here, so the unscaled screen gets
        // saved.
        std::fprintf(stderr, "puffy_world: cannot read the window back (%s); saving 640 x 400\n", SDL_GetError());
    }
    // Done after a failed read too, and last, because SDL does not keep the drawn contents valid
    // past a present.
    SDL_RenderPresent(renderer_);
}

}  // namespace platform
