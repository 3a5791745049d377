// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's kept settings and its messages: the settings file saved as
// the player changes things, the window opened where it was left and its
// place kept at the end, and the lines shown over the picture.
#include <SDL.h>

#include <algorithm>

#include "platform/hosts/replay_viewer.h"
#include "platform/hosts/window_host.h"
#include "platform/os/os.h"

namespace platform {

namespace {

// How much of the window must lie on its display for the kept place to be used again.
constexpr int MOST_OFF_SCREEN = 64;

Uint32 wakeForMessages(Uint32 /*interval*/, void* /*unused*/) {
    // The host wakes and finds the message due to go; a timer's thread may only push.
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    return 0;
}

}  // namespace

void WindowHost::keepSettingsIn(const std::string& path) {
    settingsWriter_ = std::make_unique<SettingsWriter>(path, options_.settings);
}

void WindowHost::showMessage(const std::string& text) {
    if (!options_.settings.messages || !window_) return;
    messages_.post(text, os::steadyMicros());
    needRedraw_ = true;
    // A long wait (a tone, the final screen) is woken to take the message away in time.
    SDL_AddTimer(static_cast<Uint32>(ScreenMessages::SHOWN_FOR / 1000 + 1), wakeForMessages, nullptr);
}

void WindowHost::expireMessages() {
    if (settingsWriter_)
        if (const std::string problem = settingsWriter_->takeProblem(); !problem.empty())
            showMessage("The settings could not be saved: " + problem);
    const int64_t real = os::steadyMicros();
    if (!messages_.empty() && messages_.expire(real)) needRedraw_ = true;
    if (viewer_ && viewer_->barChanged(real)) needRedraw_ = true;
}

const std::vector<uint32_t>& WindowHost::overlaid(const std::vector<uint32_t>& frame) {
    const int64_t real = os::steadyMicros();
    const bool bar = viewer_ && viewer_->barShown(real);
    if ((messages_.empty() && !bar) || frame.size() < static_cast<std::size_t>(PAGE_DOTS)) return frame;
    overlayFrame_ = frame;
    if (bar) viewer_->drawBar(overlayFrame_, real);
    messages_.drawOver(overlayFrame_);
    return overlayFrame_;
}

void WindowHost::startViewer(const Replay& replay, const std::string& name) {
    viewer_ = std::make_unique<ReplayViewer>(*this, replay);
    if (window_) SDL_SetWindowTitle(window_, ("PUFFY_WORLD - replay " + name).c_str());
}

void WindowHost::clickAt(int x, int y) {
    // The pointer's place is in the window's points, the picture in the renderer's dots.
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
    if (windowW <= 0 || windowH <= 0) return;
    const int px = x * outputW / windowW, py = y * outputH / windowH;
    const SDL_Rect shown = shownRect(outputW, outputH);
    if (shown.w <= 0 || shown.h <= 0) return;
    viewer_->click((px - shown.x) * SCREEN_WIDTH / shown.w, (py - shown.y) * SCREEN_HEIGHT / shown.h);
}

SDL_Rect WindowHost::shownRect(int w, int h) const {
    const bool aspect = options_.settings.aspect;
    if (options_.settings.integerScale) return pictureRect(w, h, aspect);
    // As large as fits, keeping its shape.
    const int shownHeight = aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT;
    const double fit = std::min(static_cast<double>(w) / SCREEN_WIDTH, static_cast<double>(h) / shownHeight);
    SDL_Rect target;
    target.w = std::max(1, static_cast<int>(SCREEN_WIDTH * fit));
    target.h = std::max(1, static_cast<int>(shownHeight * fit));
    target.x = (w - target.w) / 2;
    target.y = (h - target.h) / 2;
    return target;
}

void WindowHost::restoreWindowPlace() {
    const WindowPlace& place = options_.settings.window;
    // An option for the window's size or mode in this run beats the kept place.
    const bool overridden = std::any_of(options_.overrides.begin(), options_.overrides.end(), [](const auto& o) {
        return o.section == "display" && (o.name == "scale" || o.name == "fullscreen" || o.name == "aspect");
    });
    SDL_Rect bounds;
    if (options_.settings.rememberWindow && place.known && !overridden && place.display < SDL_GetNumVideoDisplays() &&
        SDL_GetDisplayUsableBounds(place.display, &bounds) == 0) {
        // Only where enough of it lands on its display: a display gone smaller or moved leaves the default.
        const int overlapW = std::min(place.x + place.width, bounds.x + bounds.w) - std::max(place.x, bounds.x);
        const int overlapH = std::min(place.y + place.height, bounds.y + bounds.h) - std::max(place.y, bounds.y);
        if (overlapW >= MOST_OFF_SCREEN && overlapH >= MOST_OFF_SCREEN && place.y >= bounds.y) {
            SDL_SetWindowSize(window_, std::min(place.width, bounds.w), std::min(place.height, bounds.h));
            SDL_SetWindowPosition(window_, place.x, place.y);
        }
    }
    openedPlace_.known = true;
    SDL_GetWindowPosition(window_, &openedPlace_.x, &openedPlace_.y);
    SDL_GetWindowSize(window_, &openedPlace_.width, &openedPlace_.height);
    openedPlace_.display = std::max(0, SDL_GetWindowDisplayIndex(window_));
}

void WindowHost::keepWindowPlace() {
    if (!window_ || !settingsWriter_ || !options_.settings.rememberWindow) return;
    // A full screen tells nothing of where the window was.
    if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED))
        return;
    WindowPlace place;
    place.known = true;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
    place.display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (place == openedPlace_ || place == options_.settings.window) return;
    options_.settings.window = place;
    settingsWriter_->save(options_.settings);
    settingsWriter_->flush();
}

}  // namespace platform
