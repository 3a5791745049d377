// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's pause: the whole machine stands still inside the host's
// call that saw the pause key (or the window lose the focus), so no poll point
// runs; the host clock stands still with it, so the one-second timer, the
// tones and every wait go on afterwards from where they stopped, as if the
// pause had never been. A tone sounding at the pause is cut and the rest of it
// sounds when the game goes on. Meanwhile the menu runs over the dimmed picture.
#include <SDL.h>

#include <algorithm>

#include "platform/display.h"
#include "platform/hosts/host_screen.h"
#include "platform/hosts/replay_viewer.h"
#include "platform/hosts/window_host.h"
#include "platform/os/os.h"
#include "platform/shown_screen.h"

namespace platform {

namespace {

constexpr int WHITE = 7, YELLOW = 6, CYAN = 3, GREEN = 2, BLUE = 1;
// The menu's box, in dots.
constexpr int BOX_LEFT = 16, BOX_TOP = 24, BOX_WIDTH = SCREEN_WIDTH - 32, BOX_HEIGHT = SCREEN_HEIGHT - 48;
// How often the pause looks at the clock with nothing happening: for the
// messages and the wait for a new binding, which end by the clock.
constexpr int IDLE_WAIT_MILLIS = 100;

// The first of a binding's keys and inputs, as the hints name them.
std::string firstOf(const Settings& settings, Binding binding) {
    const int b = static_cast<int>(binding);
    std::string text;
    if (!settings.keys[b].empty()) text = keyName(settings.keys[b].front());
    if (!settings.buttons[b].empty()) text += (text.empty() ? "" : " or ") + padInputName(settings.buttons[b].front());
    return text.empty() ? std::string(bindingName(binding)) : text;
}

bool held(const SDL_Keysym& k, Uint16 mods) { return (k.mod & mods) != 0; }

}  // namespace

void WindowHost::pauseGame(PauseCause cause) {
    if (pausing_ || !window_) return;
    if (viewer_ && cause == PauseCause::Key && viewer_->takePauseKey()) return;
    pausing_ = true;
    const int64_t frozenAt = now();
    // Paused before the clock is touched: the sound thread reads the clock too.
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    input_->release();
    std::vector<uint32_t> picture;
    if (heldFrame_) {
        picture = *heldFrame_;
    } else {
        composeFrame(picture);
    }
    picture.resize(PAGE_DOTS);
    menu_.open();
    // Losing the focus only dims the picture: the menu waits for the player's own pause key.
    // A replay's pause shows the picture itself, to be looked at and stepped through.
    menuShown_ = cause == PauseCause::Key && !viewer_;
    quitFromMenu_ = false;
    bool resume = false, redraw = true;
    std::vector<uint32_t> frame;
    while (!resume && !closed_) {
        // The host clock stands still for as long as the pause lasts.
        start_ = os::steadyMicros() - frozenAt;
        SDL_Event e;
        while (!resume && !closed_ && SDL_PollEvent(&e)) pauseEvent(e, resume, redraw);
        const int64_t real = os::steadyMicros();
        if (menu_.binding() && real >= menu_.bindingEndsAt()) {
            menu_.expire(real);
            redraw = true;
        }
        if (messages_.expire(real)) redraw = true;
        if (resume || closed_) break;
        if (redraw || needRedraw_) {
            frame = picture;
            drawPauseScreen(frame);
            present(frame);
            redraw = needRedraw_ = false;
        }
        const int64_t next = std::min(messages_.nextExpiry(), menu_.bindingEndsAt());
        const int64_t wait = next == INT64_MAX ? IDLE_WAIT_MILLIS : std::max<int64_t>(1, (next - real) / 1000 + 1);
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(wait, IDLE_WAIT_MILLIS)));
    }
    start_ = os::steadyMicros() - frozenAt;
    input_->release();
    needRedraw_ = true;
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
    pausing_ = false;
    if (quitFromMenu_) closed_ = true;
    if (viewer_) viewer_->afterPause();
}

void WindowHost::pauseEvent(const SDL_Event& e, bool& resume, bool& redraw) {
    switch (e.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        if (e.window.event != SDL_WINDOWEVENT_FOCUS_LOST && e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED)
            redraw = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        redraw = true;
        break;
    case SDL_KEYDOWN:
        pauseKey(e.key, resume, redraw);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
        pausePad(e, resume, redraw);
        break;
    default:
        break;  // typed text, the pointer, the messages' wake-ups: nothing to do but draw
    }
}

void WindowHost::pauseKey(const SDL_KeyboardEvent& key, bool& resume, bool& redraw) {
    const SDL_Keysym& k = key.keysym;
    redraw = true;
    if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && held(k, KMOD_ALT)) {
        if (!key.repeat) toggleFullscreen();
        return;
    }
    const bool desktop = held(k, KMOD_ALT | KMOD_GUI);
    if (menuShown_ && menu_.binding()) {
        if (k.scancode == SDL_SCANCODE_ESCAPE && !desktop) {
            menuCommand(MenuCommand::Back, resume);
        } else if (!key.repeat) {
            const Settings before = options_.settings;
            menu_.bind({true, k.scancode, {}});
            applySettings(before);
        }
        return;
    }
    std::optional<Binding> binding = desktop ? std::nullopt : input_->forKey(k.scancode);
    if (!desktop && held(k, KMOD_CTRL) && k.sym == SDLK_s) binding = Binding::Screenshot;
    if (binding == Binding::Pause) {
        if (!key.repeat) resume = true;
        return;
    }
    if (binding && !isMachineKey(*binding)) {
        runAction(*binding, key.repeat);
        return;
    }
    if (desktop) return;
    // A replay's pause: the machine's keys step and jump; ESC brings the menu.
    if (viewer_ && !menuShown_ && binding && binding != Binding::Esc) {
        if (!key.repeat && viewer_->pausedKey(*binding)) resume = true;
        return;
    }
    std::optional<MenuCommand> command;
    switch (k.scancode) {
    case SDL_SCANCODE_UP:
        command = MenuCommand::Up;
        break;
    case SDL_SCANCODE_DOWN:
        command = MenuCommand::Down;
        break;
    case SDL_SCANCODE_LEFT:
        command = MenuCommand::Left;
        break;
    case SDL_SCANCODE_RIGHT:
        command = MenuCommand::Right;
        break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
        command = MenuCommand::Select;
        break;
    case SDL_SCANCODE_ESCAPE:
        command = MenuCommand::Back;
        break;
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_BACKSPACE:
        command = MenuCommand::Clear;
        break;
    default:
        // The player's own keys for the machine's cursor keys, RETURN, f.5 and ESC work too.
        if (binding == Binding::Up) command = MenuCommand::Up;
        if (binding == Binding::Down) command = MenuCommand::Down;
        if (binding == Binding::Left) command = MenuCommand::Left;
        if (binding == Binding::Right) command = MenuCommand::Right;
        if (binding == Binding::Return || binding == Binding::F5) command = MenuCommand::Select;
        if (binding == Binding::Esc) command = MenuCommand::Back;
        break;
    }
    if (command) menuCommand(*command, resume);
}

void WindowHost::pausePad(const SDL_Event& e, bool& resume, bool& redraw) {
    const std::optional<PadInput> input = input_->padEvent(e);
    if (const std::string notice = input_->takeNotice(); !notice.empty()) {
        showMessage(notice);
        redraw = true;
    }
    if (!input) return;
    redraw = true;
    if (menuShown_ && menu_.binding()) {
        const Settings before = options_.settings;
        menu_.bind({false, 0, *input});
        applySettings(before);
        return;
    }
    const std::optional<Binding> binding = input_->forPad(*input);
    if (binding == Binding::Pause) {
        resume = true;
        return;
    }
    if (binding && !isMachineKey(*binding)) {
        runAction(*binding, false);
        return;
    }
    if (viewer_ && !menuShown_ && binding && binding != Binding::Esc) {
        if (viewer_->pausedKey(*binding)) resume = true;
        return;
    }
    // The d-pad, the left stick and the face buttons always work in the menu, whatever they are bound to.
    const PadInput::Kind kind = input->kind;
    const int index = input->index;
    std::optional<MenuCommand> command;
    if (kind == PadInput::Button) {
        if (index == SDL_CONTROLLER_BUTTON_DPAD_UP) command = MenuCommand::Up;
        if (index == SDL_CONTROLLER_BUTTON_DPAD_DOWN) command = MenuCommand::Down;
        if (index == SDL_CONTROLLER_BUTTON_DPAD_LEFT) command = MenuCommand::Left;
        if (index == SDL_CONTROLLER_BUTTON_DPAD_RIGHT) command = MenuCommand::Right;
        if (index == SDL_CONTROLLER_BUTTON_A || index == SDL_CONTROLLER_BUTTON_START) command = MenuCommand::Select;
        if (index == SDL_CONTROLLER_BUTTON_B || index == SDL_CONTROLLER_BUTTON_BACK) command = MenuCommand::Back;
        if (index == SDL_CONTROLLER_BUTTON_X) command = MenuCommand::Clear;
    } else if (index == SDL_CONTROLLER_AXIS_LEFTY) {
        command = kind == PadInput::AxisMinus ? MenuCommand::Up : MenuCommand::Down;
    } else if (index == SDL_CONTROLLER_AXIS_LEFTX) {
        command = kind == PadInput::AxisMinus ? MenuCommand::Left : MenuCommand::Right;
    }
    if (!command) {
        if (binding == Binding::Up) command = MenuCommand::Up;
        if (binding == Binding::Down) command = MenuCommand::Down;
        if (binding == Binding::Left) command = MenuCommand::Left;
        if (binding == Binding::Right) command = MenuCommand::Right;
        if (binding == Binding::Return || binding == Binding::F5) command = MenuCommand::Select;
        if (binding == Binding::Esc) command = MenuCommand::Back;
    }
    if (command) menuCommand(*command, resume);
}

void WindowHost::menuCommand(MenuCommand command, bool& resume) {
    // A menu put away comes back with the keys that would choose in it.
    if (!menuShown_) {
        if (command == MenuCommand::Select || command == MenuCommand::Back) {
            menuShown_ = true;
            menu_.open();
        }
        return;
    }
    if (menu_.binding() || command == MenuCommand::Select) menu_.bindingSince(os::steadyMicros());
    const Settings before = options_.settings;
    switch (menu_.command(command)) {
    case HostMenu::Outcome::Resume:
        resume = true;
        break;
    case HostMenu::Outcome::Quit:
        resume = true;
        quitFromMenu_ = true;
        break;
    case HostMenu::Outcome::Hide:
        menuShown_ = false;
        break;
    case HostMenu::Outcome::None:
        break;
    }
    applySettings(before);
}

void WindowHost::drawPauseScreen(std::vector<uint32_t>& frame) const {
    // A replay's pause leaves the picture as it is, under the viewer's bar.
    if (viewer_ && !menuShown_) return;
    dimFrame(frame);
    const Settings& s = options_.settings;
    const std::string resumeWith = firstOf(s, Binding::Pause);
    if (!menuShown_) {
        const std::string hint = fitColumns(resumeWith + ": go on    Esc or Return: the menu", 74);
        const int width = 8 * static_cast<int>(hint.size()) + 32;
        fillBox(frame, (SCREEN_WIDTH - width) / 2, 148, width, 92, 0x000000);
        drawHostText(frame, (SCREEN_WIDTH - 16 * 6) / 2, 160, "PAUSED", textColour(WHITE), 2);
        drawHostText(frame, (SCREEN_WIDTH - 8 * static_cast<int>(hint.size())) / 2, 212, hint, textColour(GREEN));
        return;
    }
    fillBox(frame, BOX_LEFT, BOX_TOP, BOX_WIDTH, BOX_HEIGHT, textColour(BLUE));
    fillBox(frame, BOX_LEFT + 2, BOX_TOP + 2, BOX_WIDTH - 4, BOX_HEIGHT - 4, 0x000000);
    const std::string heading = menu_.heading();
    drawHostText(frame, (SCREEN_WIDTH - 16 * static_cast<int>(heading.size())) / 2, BOX_TOP + 10, heading,
                 textColour(WHITE), 2);
    int y = BOX_TOP + 52;
    for (const MenuLine& line : menu_.lines()) {
        drawHostText(frame, BOX_LEFT + 16, y, fitColumns(line.text, 74), textColour(line.colour));
        y += 16;
    }
    const int foot = BOX_TOP + BOX_HEIGHT - 44;
    if (!menu_.note().empty()) drawHostText(frame, BOX_LEFT + 16, foot, fitColumns(menu_.note(), 74), textColour(CYAN));
    const std::string keys = "\x81\xAA\x81\xAB choose  \x81\xA9\x81\xA8 change  Return select  Esc back  " +
                             resumeWith + " go on";
    drawHostText(frame, BOX_LEFT + 16, foot + 18, fitColumns(keys, 74), textColour(YELLOW));
}

void WindowHost::applySettings(const Settings& before) {
    const Settings& s = options_.settings;
    if (s.volume != before.volume || s.mute != before.mute) {
        volume_ = s.volume;
        muted_ = s.mute;
        applyVolume();
    }
    if (s.fullscreen != before.fullscreen) setFullscreen(s.fullscreen);
    if ((s.scale != before.scale || s.aspect != before.aspect) && !s.fullscreen && window_) {
        const SDL_Rect shape = pictureRect(SCREEN_WIDTH * s.scale, SCREEN_HEIGHT * s.scale * 2, s.aspect);
        SDL_SetWindowSize(window_, shape.w, shape.h);
    }
    if (s.keys != before.keys || s.buttons != before.buttons) input_->bind(s);
    if (!s.messages) messages_.clear();
    needRedraw_ = true;
    if (settingsWriter_ && !changedLines(before, s).empty()) settingsWriter_->save(s);
}

void WindowHost::setFullscreen(bool on) {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (full != on) toggleFullscreen();
}

}  // namespace platform
