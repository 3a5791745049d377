// SPDX-License-Identifier: GPL-3.0-or-later
// The window host's set-up: SDL's display, the window and its renderer, the
// input, the sound device; and their end.
#include "platform/hosts/window_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hosts/renderer_choice.h"
#include "platform/hosts/replay_viewer.h"
#include "platform/hosts/window_fit.h"
#include "platform/os/os.h"

namespace platform {

namespace {

// The display a window opens on: SDL's first, where it centres new windows.
constexpr int WINDOW_DISPLAY = 0;

}  // namespace

WindowHost::WindowHost(const Options& options) : options_(options), start_(os::steadyMicros()) {
    if (!options.timingLog.empty() && !timing_.open(fromBase(options, options.timingLog), start_))
        std::fprintf(stderr, "puffy_world: cannot write %s\n", options.timingLog.c_str());
    os::askForExactSleeps();
    // When SDL opens its input method, the X library reads the locale's whole
    // table of compose sequences (thousands of lines, twice): two thirds of the
    // start-up. The machine's keys are plain printable ASCII; a player's own
    // table (XCOMPOSEFILE) is still honoured.
    os::setEnvironmentDefault("XCOMPOSEFILE", "/dev/null");
    if (!openWindow()) return;
    const Settings& settings = options.settings;
    input_ = std::make_unique<WindowInput>(settings);
    volume_ = settings.volume;
    muted_ = settings.mute;
    openAudio();
}

bool WindowHost::openWindow() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("cannot start the display: ") + SDL_GetError();
        return false;
    }
    // With no display SDL falls back to drawing into memory: a game nobody can
    // see or stop. Only when asked for by name (SDL_VIDEODRIVER) is that wanted.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && !SDL_getenv("SDL_VIDEODRIVER") &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error_ =
            "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
            "--headless runs without one";
        return false;
    }
    const Settings& settings = options_.settings;
    // Sized for the usable area first; the frame is known only once the window is shown (placeWindow).
    SDL_Rect usable{};
    const bool fits = SDL_GetDisplayUsableBounds(WINDOW_DISPLAY, &usable) == 0 && usable.w > 0 && usable.h > 0;
    std::string unused;
    const int scale = fits ? chosenScale(settings.scale, settings.fitScale, usable, {}, settings.aspect, unused)
                           : (settings.fitScale ? 2 : std::clamp(settings.scale, 1, 16));
    // Hidden until it has its renderer, then shown and placed with its frame.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const SDL_Point shape = windowSize(scale, settings.aspect);
    window_ = SDL_CreateWindow("PUFFY_WORLD", SDL_WINDOWPOS_CENTERED_DISPLAY(WINDOW_DISPLAY),
                               SDL_WINDOWPOS_CENTERED_DISPLAY(WINDOW_DISPLAY), shape.x, shape.y, flags);
    if (window_) renderer_ = createRenderer(window_, options_.renderer);
    if (renderer_)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                     SCREEN_HEIGHT);
    if (!texture_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        return false;
    }
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    SDL_ShowWindow(window_);
    if (fits && !settings.fullscreen) placeWindow(usable, scale);
    // Where the player left it last time, when that is kept and still on a screen.
    restoreWindowPlace();
    link_ = std::make_unique<WindowSystemLink>(window_);
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_DisplayMode mode;
    const int displayIndex = SDL_GetWindowDisplayIndex(window_);
    if (displayIndex >= 0 && SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0 && mode.refresh_rate > 0)
        frameInterval_ = 1000000 / mode.refresh_rate;
    if (timing_.on()) timing_.refreshInterval(frameInterval_);
    SDL_StartTextInput();
    // Controllers present now arrive as "added" events, like those plugged in later.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "puffy_world: no game controllers (%s)\n", SDL_GetError());
    return true;
}

void WindowHost::placeWindow(const SDL_Rect& usable, int scale) {
    const Settings& settings = options_.settings;
    // The window manager tells its frame once it has taken the window: a pump
    // or a few brings it; without a window manager there is none to wait for.
    WindowFrame frame;
    for (int tries = 0; tries < 5 && frame.top + frame.left + frame.bottom + frame.right == 0; ++tries) {
        if (tries > 0) SDL_Delay(2);
        SDL_PumpEvents();
        if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) frame = {};
    }
    std::string message;
    const int fitted = chosenScale(settings.scale, settings.fitScale, usable, frame, settings.aspect, message);
    if (!message.empty()) std::fprintf(stderr, "puffy_world: %s\n", message.c_str());
    const SDL_Point size = windowSize(fitted, settings.aspect);
    if (fitted != scale) SDL_SetWindowSize(window_, size.x, size.y);
    const SDL_Point place = centredPlace(size, usable, frame);
    SDL_SetWindowPosition(window_, place.x, place.y);
}

void WindowHost::openAudio() {
    bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audio) {
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = AUDIO_BUFFER_SAMPLES;
        // Through a sound server SDL keeps only one buffer queued there, and a
        // wake-up of its thread that comes one server period late leaves the
        // server without sound: a silence inside a tone. The server is asked
        // to keep several buffers instead (the player's own setting wins).
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver && std::strcmp(driver, "pulseaudio") == 0) {
            const std::string millis = std::to_string(SERVER_BUFFERS * AUDIO_BUFFER_SAMPLES * 1000 / want.freq + 1);
            os::setEnvironmentDefault("PULSE_LATENCY_MSEC", millis.c_str());
        }
        want.callback = &WindowHost::audioCallback;
        want.userdata = this;
        // Opened paused: the callback starts only once the synthesiser exists.
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                           SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        audio = audioDevice_ != 0;
        if (audio) {
            synth_ = std::make_unique<ToneSynth>(have.freq, TONE_AMPLITUDE);
            applyVolume();
            // Behind the clock by more than two buffers and the catch-up, so a
            // tone scheduled "now", or at the end of one that ended a little
            // before now, is always queued before its first sample is rendered.
            const int64_t bufferMicros = static_cast<int64_t>(have.samples) * 1000000 / have.freq;
            const int64_t latency = std::max<int64_t>(20000, 5 * bufferMicros / 2) + TONE_CATCH_UP;
            timeline_ = std::make_unique<AudioTimeline>(have.freq, latency);
            SDL_PauseAudioDevice(audioDevice_, 0);
        }
    }
    if (!audio) std::fprintf(stderr, "puffy_world: no sound (%s); playing silently\n", SDL_GetError());
}

WindowHost::~WindowHost() {
    timing_.close();
    if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
    input_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowHost::audioCallback(void* self, Uint8* stream, int length) {
    auto* host = static_cast<WindowHost*>(self);
    const int count = length / static_cast<int>(sizeof(int16_t));
    const double start = host->timeline_->next(host->now(), count, host->synth_.get());
    host->synth_->render(reinterpret_cast<int16_t*>(stream), count, start, host->timeline_->microsPerSample());
}

void WindowHost::applyVolume() {
    // Only the loudness of the samples changes: no tone starts, ends or waits differently.
    if (synth_) synth_->setAmplitude(muted_ ? 0 : static_cast<int16_t>(TONE_AMPLITUDE * volume_ / 100));
}

}  // namespace platform
