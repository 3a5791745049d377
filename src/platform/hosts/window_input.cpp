// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hosts/window_input.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// A stick half counts as pressed beyond about half its travel and as released
// below a quarter, so a stick resting near the threshold does not chatter.
constexpr int AXIS_PRESS = 16000;
constexpr int AXIS_RELEASE = 8000;

// Only directions repeat while held; any other binding fires once per press.
bool repeats(Binding b) { return b == Binding::Up || b == Binding::Down || b == Binding::Left || b == Binding::Right; }

}  // namespace

WindowInput::WindowInput(const Settings& settings) { bind(settings); }

// Rebuilds both lookup tables from scratch. The held direction is dropped because it carries a
// binding from the old tables, while axisDown_ stays, so a stick already pushed over does not
// press again until it has come back.
void WindowInput::bind(const Settings& settings) {
    keys_.fill(-1);
    pad_.clear();
    held_.reset();
    for (int b = 0; b < BINDING_COUNT; ++b) {
        // A key listed under two bindings goes to the later one, since each write replaces the
        // last; in pad_ both entries stay and the searches take the first.
        for (int code : settings.keys[b])
            if (code > 0 && code < SDL_NUM_SCANCODES) keys_[code] = b;
        for (const PadInput& input : settings.buttons[b]) pad_.emplace_back(input, static_cast<Binding>(b));
    }
    // The second Return key of some keyboards has the same name as the first.
    keys_[SDL_SCANCODE_RETURN2] = keys_[SDL_SCANCODE_RETURN];
}

WindowInput::~WindowInput() {
    for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
}

std::optional<Binding> WindowInput::forKey(SDL_Scancode scancode) const {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES || keys_[scancode] < 0) return std::nullopt;
    return static_cast<Binding>(keys_[scancode]);
}

std::optional<Binding> WindowInput::press(const PadInput& input, int64_t now) {
    for (const auto& [bound, binding] : pad_)
        if (bound == input) {
            // A new direction takes over the repeat from the one held before; pressing a button
            // that does not repeat leaves a running repeat alone.
            if (repeats(binding)) held_ = Held{input, binding, now + REPEAT_DELAY};
            return binding;
        }
    return std::nullopt;
}

// Releasing an input other than the repeating one must not stop the repeat.
void WindowInput::lift(const PadInput& input) {
    if (held_ && held_->input == input) held_.reset();
}

std::optional<Binding> WindowInput::forPad(const PadInput& input) const {
    for (const auto& [bound, binding] : pad_)
        if (bound == input) return binding;
    return std::nullopt;
}

std::string WindowInput::takeNotice() {
    std::string notice;
    notice.swap(notice_);
    return notice;
}

std::optional<Binding> WindowInput::controllerEvent(const SDL_Event& e, int64_t now) {
    const std::optional<PadInput> input = padEvent(e);
    // Releases and device changes end here too, already dealt with inside padEvent.
    if (!input) return std::nullopt;
    return press(*input, now);
}

std::optional<PadInput> WindowInput::padEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is a device index, but for a removed one it is an instance
        // id, hence the different lookup below.
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
            if (std::find(controllers_.begin(), controllers_.end(), c) == controllers_.end()) {
                controllers_.push_back(c);
                const char* name = SDL_GameControllerName(c);
                notice_ = std::string("controller connected: ") + (name ? name : "(no name)");
                std::fprintf(stderr, "puffy_world: %s\n", notice_.c_str());
            } else {
                SDL_GameControllerClose(c);  // already open: drop the extra reference
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                SDL_GameControllerClose(*it);
                controllers_.erase(it);
                // Held does not record which controller it came from, so losing any open
                // controller ends the repeat.
                held_.reset();
                notice_ = "controller disconnected";
                std::fprintf(stderr, "puffy_world: %s\n", notice_.c_str());
                break;
            }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        return PadInput{PadInput::Button, e.cbutton.button};
    case SDL_CONTROLLERBUTTONUP:
        lift({PadInput::Button, e.cbutton.button});
        break;
    case SDL_CONTROLLERAXISMOTION: {
        // Keeps the index into axisDown_ in range.
        if (e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) break;
        std::optional<PadInput> pressed;
        const int value = e.caxis.value;
        const PadInput::Kind kinds[2] = {PadInput::AxisPlus, PadInput::AxisMinus};
        for (int half = 0; half < 2; ++half) {
            // Negated as an int, so the lowest value, -32768, becomes 32768 without overflow.
            const int along = half == 0 ? value : -value;
            bool& down = axisDown_[e.caxis.axis][half];
            const PadInput input{kinds[half], e.caxis.axis};
            // A half pressed at 17000 stays down at 9000 and is released at 7999. A jump from
            // 20000 to -20000 in one event releases the plus half and presses the minus half.
            if (!down && along > AXIS_PRESS) {
                down = true;
                pressed = input;
            } else if (down && along < AXIS_RELEASE) {
                down = false;
                lift(input);
            }
        }
        return pressed;
    }
    default:
        break;
    }
    return std::nullopt;
}

std::optional<Binding> WindowInput::dueRepeat(int64_t now) {
    if (!held_ || now < held_->next) return std::nullopt;
    // Stepping from the due time, not from `now`, keeps the rhythm when a call comes late: due at
    // 500000 and asked at 510000, the next is 540000. Asked at 700000, 540000 has passed too, so
    // the next becomes 740000.
    held_->next += REPEAT_INTERVAL;
    if (held_->next <= now) held_->next = now + REPEAT_INTERVAL;  // after a long pause: no burst
    return held_->binding;
}

void WindowInput::release() {
    held_.reset();
    // With the halves cleared, a stick still pushed over counts as a fresh press at its next
    // motion event beyond the threshold.
    for (auto& halves : axisDown_) halves = {false, false};
}

}  // namespace platform
