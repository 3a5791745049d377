// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's input: the window system's events, the keys and
// controller inputs they bring to the machine or to the host's own actions,
// and the script's presses.
#include "platform/hosts/window_host.h"

#include <algorithm>
#include <cstdio>

#include "platform/events.h"
#include "platform/hosts/replay_viewer.h"
#include "platform/program_exit.h"

namespace platform {

namespace {

bool isModifierKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

}  // namespace

WindowHost::Pumped WindowHost::pumpEvents(bool forHold) {
    Pumped result = Pumped::Nothing;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                needRedraw_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // A scripted run has nobody to come back to it.
                if (!forHold && options_.settings.focusPause && options_.script.empty()) pauseGame(PauseCause::Focus);
                break;
            default:
                break;  // focus, pointer, moves: the picture is still there
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            needRedraw_ = true;
            break;
        case SDL_KEYDOWN:
            if (keyDown(e.key, forHold, result)) {
                swallowText_ = true;
                continue;
            }
            break;
        case SDL_TEXTINPUT:
            if (!forHold && !swallowText_ && options_.replay.empty()) {
                logKey();
                deliverText(e.text.text);
                result = Pumped::Key;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            controllerEvent(e, forHold, result);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (viewer_ && !forHold && e.button.button == SDL_BUTTON_LEFT) clickAt(e.button.x, e.button.y);
            break;
        default:
            break;
        }
        swallowText_ = false;
    }
    swallowText_ = false;
    // The viewer takes one press at a time: a held direction would jump again and again.
    if (!forHold && !viewer_)
        if (std::optional<Binding> repeat = input_->dueRepeat(now()); repeat && pressMachineKey(*repeat))
            result = Pumped::Key;
    expireMessages();
    lastPump_ = lastFullPump_ = now();
    return closed_ ? Pumped::Closed : result;
}

bool WindowHost::keyDown(const SDL_KeyboardEvent& key, bool forHold, Pumped& result) {
    const SDL_Keysym& k = key.keysym;
    if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
        if (!key.repeat) toggleFullscreen();
        return false;
    }
    // Alt and the logo key make the desktop's shortcuts, not the game's keys.
    const bool desktop = k.mod & (KMOD_ALT | KMOD_GUI);
    std::optional<Binding> binding = desktop ? std::nullopt : input_->forKey(k.scancode);
    // Ctrl+S for keyboards without a PrintScreen key.
    if (!desktop && (k.mod & KMOD_CTRL) && k.sym == SDLK_s) binding = Binding::Screenshot;
    // The host's own actions work on the final screen too, and are no answer to it.
    if (binding && !isMachineKey(*binding)) {
        runAction(*binding, key.repeat);
        return true;
    }
    if (forHold) {
        if (!key.repeat && !isModifierKey(k.sym)) result = Pumped::Key;
        return false;
    }
    if (binding && viewer_ && key.repeat) return true;
    if (binding && pressMachineKey(*binding)) {
        result = Pumped::Key;
        // A key bound to a printable place types nothing besides.
        return true;
    }
    return false;
}

void WindowHost::controllerEvent(const SDL_Event& event, bool forHold, Pumped& result) {
    const std::optional<Binding> pressed = input_->controllerEvent(event, now());
    if (const std::string notice = input_->takeNotice(); !notice.empty()) showMessage(notice);
    if (std::optional<Binding> binding = pressed) {
        if (!isMachineKey(*binding)) {
            runAction(*binding, false);
        } else if (forHold) {
            result = Pumped::Key;
        } else if (pressMachineKey(*binding)) {
            result = Pumped::Key;
        }
    }
}

bool WindowHost::pressMachineKey(Binding binding) {
    if (!options_.replay.empty()) {
        // A replay brings its own keys: the player's work its viewer; STOP leaves it.
        if (viewer_) return viewer_->key(binding);
        if (binding == Binding::Stop) closed_ = true;
        return false;
    }
    KeyPress press;
    if (!keyPressForName(bindingName(binding), press)) return false;
    logKey();
    hostPress(press);
    return true;
}

void WindowHost::runAction(Binding action, bool repeat) {
    switch (action) {
    case Binding::Mute:
        if (repeat) return;
        muted_ = !muted_;
        break;
    case Binding::VolumeDown:
    case Binding::VolumeUp:
        volume_ = std::clamp(volume_ + (action == Binding::VolumeUp ? 10 : -10), 0, 100);
        break;
    case Binding::Screenshot:
        if (!repeat) saveScreenshot();
        return;
    case Binding::Pause:
        if (!repeat) pauseGame(PauseCause::Key);
        return;
    default:
        return;
    }
    applyVolume();
    std::fprintf(stderr, "puffy_world: volume %d%s\n", volume_, muted_ ? " (muted)" : "");
    showMessage(muted_ ? "Sound off (volume " + std::to_string(volume_) + ")" : "Volume " + std::to_string(volume_));
    // Kept for the next start, as a change in the menu is.
    options_.settings.volume = volume_;
    options_.settings.mute = muted_;
    if (settingsWriter_) settingsWriter_->save(options_.settings);
}

void WindowHost::deliverText(const char* utf8) {
    // Only the printable ASCII characters exist as single keys of the machine.
    for (const char* p = utf8; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E) continue;
        KeyPress press;
        if (keyPressForName(c == ' ' ? std::string("SPACE") : std::string(1, static_cast<char>(c)), press))
            hostPress(press);
    }
}

void WindowHost::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The game has no use for the pointer; over a full screen it is only in the way.
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    needRedraw_ = true;
    options_.settings.fullscreen = !full;
    if (settingsWriter_) settingsWriter_->save(options_.settings);
}

// The window's clock starts with the window: so do the script's waits.
void WindowHost::setScript(std::vector<ScriptCommand> commands) { script_.start(std::move(commands), 0); }
void WindowHost::setScript(ScriptText script) { script_.start(std::move(script), 0); }

bool WindowHost::runDueScript(int64_t t, bool forHold) {
    while (const ScriptCommand* command = script_.takeDue(t)) {
        if (command->kind == ScriptCommand::Press) {
            if (forHold) return false;  // a key ends the wait on the final screen
            logKey();
            for (const KeyPress& key : command->keys) hostPress(key);
        }
        writeScriptOutput(*command);
    }
    if (!script_.ended()) return true;
    if (forHold) return false;
    throw ProgramEnd{0, ProgramEnd::ScriptDone};
}

}  // namespace platform
