// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window host's input: host keys by their place (scancode) and game
// controllers (SDL's game-controller API, hot-plugged), each turned into a
// binding of the settings: a machine key or one of the host's own actions.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosts/settings.h"

namespace platform {

class WindowInput {
public:
    explicit WindowInput(const Settings& settings);
    ~WindowInput();
    // Takes the bindings of `settings` from now on; the controllers stay open.
    void bind(const Settings& settings);
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    // What a host key is bound to, if anything.
    std::optional<Binding> forKey(SDL_Scancode scancode) const;

    // Takes a controller event (added, removed, button, axis): opens and closes
    // controllers as they come and go, and gives the binding the event presses.
    std::optional<Binding> controllerEvent(const SDL_Event& event, int64_t now);
    // The same event as the input it presses, bound or not (a button, a stick
    // or trigger half past its threshold), for the menu; a release, a device
    // coming or going is taken as controllerEvent takes it.
    std::optional<PadInput> padEvent(const SDL_Event& event);
    // What a controller input is bound to, if anything.
    std::optional<Binding> forPad(const PadInput& input) const;
    // "controller connected: NAME" or "controller disconnected" after the event
    // that brought it, once; "" otherwise.
    std::string takeNotice();
    // A held direction repeats as a held key does; the press due by `now`, if any.
    std::optional<Binding> dueRepeat(int64_t now);
    // When the next repeat falls due (INT64_MAX while nothing is held), so a wait can wake for it.
    int64_t nextRepeat() const { return held_ ? held_->next : INT64_MAX; }
    // Forgets held inputs (after the end, a held direction presses nothing).
    void release();

    int controllerCount() const { return static_cast<int>(controllers_.size()); }

    static constexpr int64_t REPEAT_DELAY = 500000;
    static constexpr int64_t REPEAT_INTERVAL = 40000;

private:
    std::optional<Binding> press(const PadInput& input, int64_t now);
    void lift(const PadInput& input);

    std::array<int, SDL_NUM_SCANCODES> keys_;  // scancode -> binding, or -1
    std::vector<std::pair<PadInput, Binding>> pad_;
    std::vector<SDL_GameController*> controllers_;
    // Stick and trigger halves beyond the press threshold.
    std::array<std::array<bool, 2>, SDL_CONTROLLER_AXIS_MAX> axisDown_{};
    struct Held {
        PadInput input;
        Binding binding;
        int64_t next;
    };
    std::optional<Held> held_;
    std::string notice_;
};

}  // namespace platform
