// The window host and runWindow.
#include "platform/hosts/window_host.h"

#include "platform/hosts/replay_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <sstream>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/display_probe.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"

namespace platform {

namespace {

// A pass of a delay loop behind real time by more than this comes after a
// real pause (a tone, a redraw): the passes start again from now instead of
// running unthrottled to catch up.
constexpr int64_t PACE_SLACK = 20000;
// Passes sleep only once they are this far ahead of real time, so the short
// ones cost neither a spin nor a system call each. A picture they made waits
// for their deadline, so this is also the most a new picture waits.
constexpr int64_t PACE_SLEEP_AHEAD = 2000;
// Poll points between two readings of the clock.
constexpr int CLOCK_EVERY_POLLS = 32;
// The window system is looked at this often from poll points, and pumped
// through SDL at least every FULL_PUMP_INTERVAL. (A key that arrives while the
// game sleeps, as it mostly does, wakes it at once.)
constexpr int64_t PUMP_INTERVAL = 4000;
constexpr int64_t FULL_PUMP_INTERVAL = 20000;
// A wait longer than this waits on the window system, which wakes it for an
// event but counts in whole milliseconds; a shorter one is slept exactly.
constexpr int64_t EXACT_SLEEP = 5000;
// The picture is compared with the one shown at most this often, so that a
// loop that redraws the same picture on every pass costs one comparison a millisecond.
constexpr int64_t COMPARE_INTERVAL = 1000;
// How late a tone may start and still start at the previous one's end: more
// than a wake-up comes late with another program busy on the same processor
// (up to 7 ms), and inside the audio latency, which grows by it.
constexpr int64_t TONE_CATCH_UP = 10000;
constexpr int16_t TONE_AMPLITUDE = 5000;

bool isModifierKey(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT: case SDLK_RSHIFT:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// An OpenGL that is itself drawn by the processor (as on a virtual X server or
// a machine without a graphics driver) costs several threads' worth of work
// per picture; SDL's own software path then does the same job far cheaper.
bool glRunsOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const std::string description(reinterpret_cast<const char*>(name));
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (description.find(soft) != std::string::npos) return true;
    return false;
}

SDL_Renderer* createSoftwareRenderer(SDL_Window* window) {
    // Without this SDL would put the window's own surface on an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

SDL_Renderer* createRenderer(SDL_Window* window, Renderer choice) {
    if (choice == Renderer::Software) return createSoftwareRenderer(window);
    // A renderer the player chose through SDL's own setting is kept as it is.
    const bool sdlChooses = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (choice == Renderer::Auto && !sdlChooses && onlySoftwareOpenGl(window)) return createSoftwareRenderer(window);
    // No vsync: presents are already limited to the refresh rate, and a vsync
    // wait inside a driver may spin.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // A device that turned out to have no OpenGL driver after all.
    if (renderer && choice == Renderer::Auto && !sdlChooses && glRunsOnTheProcessor(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer && choice == Renderer::Accelerated)
        std::fprintf(stderr, "puffy_world: no accelerated renderer (%s); drawing in software\n", SDL_GetError());
    return renderer ? renderer : createSoftwareRenderer(window);
}

}  // namespace

// Splits a message into lines of at most `width` columns, at spaces where it
// can, never inside a two-byte character.
std::vector<std::string> wrapLines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        std::size_t lineEnd = text.find('\n', from);
        std::string paragraph = text.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
        while (paragraph.size() > width) {
            std::size_t fits = 0, space = 0;
            for (std::size_t i = 0; i < paragraph.size();) {
                const std::size_t next = i + (isSjisLeadByte(static_cast<uint8_t>(paragraph[i])) ? 2 : 1);
                if (next > width) break;
                if (paragraph[i] == ' ' && i > 0) space = i;
                fits = i = next;
            }
            if (fits < paragraph.size() && paragraph[fits] == ' ') space = fits;  // a space just past the end
            std::size_t cut = space > 0 ? space : std::max<std::size_t>(fits, 1);
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, cut);
            while (!paragraph.empty() && paragraph.front() == ' ') paragraph.erase(0, 1);
        }
        lines.push_back(paragraph);
        if (lineEnd == std::string::npos || lineEnd + 1 == text.size()) return lines;
        from = lineEnd + 1;
    }
}

namespace {

constexpr int ERROR_BOX_COLUMNS = 72;
constexpr int ERROR_TEXT_WIDTH = 70;
constexpr int ERROR_BOX_PADDING = 16;
// As many text rows as fit on the screen inside the box's padding.
constexpr std::size_t ERROR_BOX_ROWS = (SCREEN_HEIGHT - 2 * ERROR_BOX_PADDING) / 16;

}  // namespace

std::vector<std::string> errorBoxLines(const std::string& message) {
    std::vector<std::string> body = wrapLines(message, ERROR_TEXT_WIDTH);
    // A message too long for the screen is cut, so the way out is always shown.
    const std::size_t room = ERROR_BOX_ROWS - 4;
    if (body.size() > room) {
        body.resize(room - 1);
        body.push_back("...");
    }
    std::vector<std::string> lines = {"The program stopped with an error:", ""};
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("");
    lines.push_back("Press any key or close the window.");
    return lines;
}

// The error report drawn by the host itself over the last picture: the
// machine is no longer running, so nothing of it is used but the font.
void drawErrorBox(std::vector<uint32_t>& frame, const std::string& message) {
    const std::vector<std::string> lines = errorBoxLines(message);

    for (uint32_t& dot : frame) dot = (dot >> 2) & 0x3F3F3F;  // dim what was shown behind the box
    const int width = 8 * ERROR_BOX_COLUMNS + 16;
    const int height = 16 * static_cast<int>(lines.size()) + 2 * ERROR_BOX_PADDING;
    const int left = (SCREEN_WIDTH - width) / 2;
    const int top = std::max(0, (SCREEN_HEIGHT - height) / 2);
    for (int y = top; y < std::min(SCREEN_HEIGHT, top + height); ++y)
        for (int x = left; x < left + width; ++x) {
            const bool edge = y < top + 2 || y >= top + height - 2 || x < left + 2 || x >= left + width - 2;
            frame[y * SCREEN_WIDTH + x] = edge ? 0xFFFFFF : 0xAA0000;
        }
    for (std::size_t row = 0; row < lines.size(); ++row) {
        const std::string& line = lines[row];
        const int y0 = top + ERROR_BOX_PADDING + 16 * static_cast<int>(row);
        for (std::size_t i = 0, column = 0; i < line.size() && column < ERROR_BOX_COLUMNS;) {
            const uint8_t c = static_cast<uint8_t>(line[i]);
            // The font's 0x5C is a yen sign; the report's \xNN needs a backslash: a mirrored slash.
            const bool mirrored = c == '\\';
            const uint8_t* glyph = nullptr;
            int bytesPerRow = 1;
            if (isSjisLeadByte(c) && i + 1 < line.size() && column + 2 <= ERROR_BOX_COLUMNS) {
                glyph = glyphDouble(static_cast<uint16_t>(c << 8 | static_cast<uint8_t>(line[i + 1])));
                bytesPerRow = 2;
            } else {
                glyph = glyphSingle(mirrored ? '/' : c >= 0x20 && c <= 0x7E ? c : '?');
            }
            const int x0 = left + 8 + 8 * static_cast<int>(column);
            for (int gy = 0; gy < 16 && y0 + gy < SCREEN_HEIGHT; ++gy) {
                uint32_t bits = glyphRowBits(glyph, bytesPerRow, gy);
                if (mirrored) {
                    uint32_t flipped = 0;
                    for (int b = 0; b < 8; ++b)
                        if (bits & (1u << b)) flipped |= 0x80u >> b;
                    bits = flipped;
                }
                for (int gx = 0; gx < 8 * bytesPerRow; ++gx)
                    if (bits & (1u << (8 * bytesPerRow - 1 - gx))) frame[(y0 + gy) * SCREEN_WIDTH + x0 + gx] = 0xFFFFFF;
            }
            i += bytesPerRow;
            column += bytesPerRow;
        }
    }
}

bool ShownPicture::differs() const {
    const Display& d = display();
    const TextState& text = textState();
    return !valid_ || screenMode_ != d.screenMode || std::memcmp(palette_, d.palette, sizeof palette_) != 0 ||
           std::memcmp(page_.data(), d.pages[d.visiblePage], PAGE_DOTS) != 0 ||
           std::memcmp(&overlay_, &text.overlay, sizeof overlay_) != 0;
}

void ShownPicture::take() {
    const Display& d = display();
    const TextState& text = textState();
    const uint8_t* page = d.pages[d.visiblePage];
    valid_ = true;
    screenMode_ = d.screenMode;
    std::memcpy(palette_, d.palette, sizeof palette_);
    page_.assign(page, page + PAGE_DOTS);
    overlay_ = text.overlay;
}

WindowHost::WindowHost(const Options& options) : options_(options), start_(std::chrono::steady_clock::now()) {
    if (!options.timingLog.empty()) {
        // Written as it happens, a line at a time, so a measurement can follow the run.
        timingLog_ = std::fopen(fromBase(options, options.timingLog).c_str(), "w");
        if (!timingLog_) {
            std::fprintf(stderr, "puffy_world: cannot write %s\n", options.timingLog.c_str());
        } else {
            // Waits come by the hundred a second: they are written out with the next present, key or tone.
            setvbuf(timingLog_, nullptr, _IOFBF, 1 << 16);
            const auto epoch = std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count() - now();
            std::fprintf(timingLog_, "clock_zero_epoch_us %lld\n", static_cast<long long>(epoch));
            std::fflush(timingLog_);
#ifdef __linux__
            schedstat_ = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
        }
    }
#ifdef __linux__
    // Sleeps end within microseconds of their deadline rather than the default 50.
    prctl(PR_SET_TIMERSLACK, 1UL);
#endif
#ifdef __linux__
    // When SDL opens its input method, the X library reads the locale's whole
    // table of compose sequences (thousands of lines, twice): two thirds of the
    // start-up. The machine's keys are plain printable ASCII; a player's own
    // table (XCOMPOSEFILE) is still honoured.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("cannot start the display: ") + SDL_GetError();
        return;
    }
    // With no display SDL falls back to drawing into memory: a game nobody can
    // see or stop. Only when asked for by name (SDL_VIDEODRIVER) is that wanted.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && !SDL_getenv("SDL_VIDEODRIVER") &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error_ = "no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
                 "--headless runs without one";
        return;
    }
    const Settings& settings = options.settings;
    const int scale = std::clamp(settings.scale, 1, 16);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const SDL_Rect shape = pictureRect(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale * 2, settings.aspect);
    window_ = SDL_CreateWindow("PUFFY_WORLD", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shape.w, shape.h, flags);
    if (window_) renderer_ = createRenderer(window_, options.renderer);
    if (renderer_)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!texture_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        return;
    }
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    link_ = std::make_unique<WindowSystemLink>(window_);
    if (settings.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    SDL_DisplayMode mode;
    const int displayIndex = SDL_GetWindowDisplayIndex(window_);
    if (displayIndex >= 0 && SDL_GetCurrentDisplayMode(displayIndex, &mode) == 0 && mode.refresh_rate > 0)
        frameInterval_ = 1000000 / mode.refresh_rate;
    if (timingLog_) std::fprintf(timingLog_, "refresh_interval %lld\n", static_cast<long long>(frameInterval_));
    SDL_StartTextInput();
    // Controllers present now arrive as "added" events, like those plugged in later.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "puffy_world: no game controllers (%s)\n", SDL_GetError());
    input_ = std::make_unique<WindowInput>(settings);
    volume_ = settings.volume;
    muted_ = settings.mute;

    bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audio) {
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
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
    if (timingLog_) std::fclose(timingLog_);
#ifdef __linux__
    if (schedstat_ >= 0) close(schedstat_);
#endif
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

int64_t WindowHost::now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
}

void WindowHost::pace(int64_t micros) {
    const int64_t t = now();
    clockSeen_ = t;
    pollsSinceClock_ = 0;
    if (paceDeadline_ < t - PACE_SLACK) paceDeadline_ = t;
    paceDeadline_ += micros;
    if (paceDeadline_ - t > PACE_SLEEP_AHEAD) {
        // A picture still held back for its comparison or its refresh slot is
        // shown at its time within the sleep, not after it.
        presentIfDue(paceDeadline_);
        sleepToPaceDeadline();
        clockSeen_ = paceDeadline_;
    }
}

void WindowHost::sleepToPaceDeadline() {
    // A key that arrives meanwhile is taken at once rather than at the next pump.
    for (int wakes = 0; link_ && link_->available() && wakes < 3; ++wakes) {
        const int64_t left = paceDeadline_ - now();
        if (left <= 0) return;
        const bool input = link_->waitForInput(left);
        logWake(paceDeadline_);
        if (!input) return;
        pumpEvents(false);
    }
    sleepTo(paceDeadline_);
}

void WindowHost::sleepTo(int64_t when) {
#ifdef __linux__
    // Absolute: neither the time to get here nor being preempted on the way moves the end.
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        (start_ + std::chrono::microseconds(when)).time_since_epoch()).count();
    const timespec deadline{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(start_ + std::chrono::microseconds(when));
#endif
    logWake(when);
}

void WindowHost::logWake(int64_t target) {
    if (!timingLog_) return;
    const int64_t returned = now();
    // Waits come by the hundred a second: no more than two clock readings each
    // (the thread's statistics cost a system call; measure_cpu.py samples them from outside).
    std::fprintf(timingLog_, "wake %lld %lld\n", static_cast<long long>(target), static_cast<long long>(returned));
}

WindowHost::SchedTimes WindowHost::schedTimes() const {
    SchedTimes times;
#ifdef __linux__
    // The statistics' own time on a processor lags while the thread runs; this clock does not.
    timespec ran{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ran) == 0)
        times.ran = static_cast<int64_t>(ran.tv_sec) * 1000000 + ran.tv_nsec / 1000;
    // "time on a processor, time waiting for one, slices", in nanoseconds.
    char text[96];
    const ssize_t n = schedstat_ >= 0 ? pread(schedstat_, text, sizeof text - 1, 0) : -1;
    if (n > 0) {
        text[n] = '\0';
        unsigned long long onProcessor = 0, queued = 0;
        if (std::sscanf(text, "%llu %llu", &onProcessor, &queued) == 2) times.queued = static_cast<int64_t>(queued / 1000);
    }
#endif
    return times;
}

void WindowHost::sleepUntil(int64_t when) {
    // The caller asks again after every poll until its sound has ended: one
    // wait to the end of everything scheduled serves all those calls, and no
    // tone is cut short by it.
    const int64_t end = std::max(when, toneEnd_);
    for (;;) {
        const int64_t t = now();
        clockSeen_ = t;
        pollsSinceClock_ = 0;
        if (timingLog_) notePicture();
        int64_t target = std::min(end, nextScriptDue());
        if (t >= target) {
            waitedUntil_ = target;
            return;
        }
        // Each wake-up comes from the window system or from the deadline: look first.
        const Pumped pumped = pumpEvents(false);
        if (closed_) throw ProgramEnd{0, ProgramEnd::WindowClosed};
        // A key: back to the caller, whose poll lets its handler run.
        if (pumped == Pumped::Key) {
            waitedUntil_ = t;
            return;
        }
        // About to wait: a picture held back for its comparison, or for a slot
        // before the wait ends (or the next 5 ms: no key waits longer), is
        // shown at its time.
        presentIfDue(std::min(target, t + EXACT_SLEEP));
        // A held controller direction repeats during a tone too.
        target = std::min(target, input_->nextRepeat());
        // A picture held back by the refresh rate is shown at its slot, not after the tone.
        if (display().shownVersion != presentedVersion_ || needRedraw_)
            target = std::min(target, std::max({t, lastPresent_ + frameInterval_, lastCompare_ + COMPARE_INTERVAL}));
        const int64_t left = target - now();
        if (left <= 0) continue;
        if (left <= EXACT_SLEEP) {
            // A sleep ends within microseconds of its time; a late end does not
            // stretch the next tone, which starts at this one's end.
            sleepTo(target);
        } else {
            const int waitMillis = static_cast<int>((left - EXACT_SLEEP / 2) / 1000);
            const int64_t waitFrom = timingLog_ ? now() : 0;
            SDL_WaitEventTimeout(nullptr, waitMillis);
            logWake(waitFrom + 1000 * waitMillis);
        }
    }
}

void WindowHost::scheduleTone(int frequency, int64_t start, int64_t end) {
    toneEnd_ = std::max(toneEnd_, end);
    if (timingLog_ && frequency > 0) {
        std::fprintf(timingLog_, "tone %lld %lld %d\n", static_cast<long long>(start), static_cast<long long>(end),
                     frequency);
        std::fflush(timingLog_);
    }
    if (synth_) synth_->schedule(frequency, start, end);
}

void WindowHost::poll() {
    // Poll points come by the hundred thousand a second in the menus, a few
    // between two passes of the delay loop: the time the last pass read is
    // close enough, and it is read afresh every few dozen poll points anyway.
    // (A coarse clock moves in kernel ticks of up to 10 ms: a key would wait for the tick.)
    if (++pollsSinceClock_ >= CLOCK_EVERY_POLLS) {
        clockSeen_ = now();
        pollsSinceClock_ = 0;
    }
    if (timingLog_) notePicture();
    // First, so that neither a pump nor a script command holds up a picture that is due.
    presentIfDue();
    int64_t t = clockSeen_;
    // Near a script command's time the exact clock decides, so that a wait
    // that ended on time finds its command due.
    if (hasScript_ && t + PUMP_INTERVAL >= scriptDue_) t = now();
    if (t - lastPump_ >= PUMP_INTERVAL) {
        // A look at the connection costs far less than SDL's pump; SDL's own
        // events (a controller, a window event it made itself) still get a
        // pump now and then.
        if (link_ && !link_->hasInput() && t - lastFullPump_ < FULL_PUMP_INTERVAL && input_->controllerCount() == 0)
            lastPump_ = t;
        else
            pumpEvents(false);
    }
    if (closed_) throw ProgramEnd{0, ProgramEnd::WindowClosed};
    if (hasScript_) runDueScript(t, false);
    // The window was exposed or resized.
    if (needRedraw_) presentIfDue();
}

int64_t WindowHost::toneCatchUp() { return TONE_CATCH_UP; }

std::string WindowHost::today() {
    return options_.date.empty() ? localToday() : options_.date;
}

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
            case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_EXPOSED: case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED: case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                needRedraw_ = true;
                break;
            default:
                break;  // focus, pointer, moves: the picture is still there
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            needRedraw_ = true;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
                if (!e.key.repeat) toggleFullscreen();
                break;
            }
            // Alt and the logo key make the desktop's shortcuts, not the game's keys.
            const bool desktop = k.mod & (KMOD_ALT | KMOD_GUI);
            std::optional<Binding> binding = desktop ? std::nullopt : input_->forKey(k.scancode);
            // Ctrl+S for keyboards without a PrintScreen key.
            if (!desktop && (k.mod & KMOD_CTRL) && k.sym == SDLK_s) binding = Binding::Screenshot;
            // The host's own actions work on the final screen too, and are no answer to it.
            if (binding && !isMachineKey(*binding)) {
                runAction(*binding, e.key.repeat);
                swallowText_ = true;
                continue;
            }
            if (forHold) {
                if (!e.key.repeat && !isModifierKey(k.sym)) result = Pumped::Key;
                break;
            }
            if (binding && pressMachineKey(*binding)) {
                result = Pumped::Key;
                // A key bound to a printable place types nothing besides.
                swallowText_ = true;
                continue;
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (!forHold && !swallowText_ && options_.replay.empty()) {
                logKey();
                deliverText(e.text.text);
                result = Pumped::Key;
            }
            break;
        case SDL_CONTROLLERDEVICEADDED: case SDL_CONTROLLERDEVICEREMOVED: case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: case SDL_CONTROLLERAXISMOTION:
            if (std::optional<Binding> binding = input_->controllerEvent(e, now())) {
                if (!isMachineKey(*binding)) {
                    runAction(*binding, false);
                } else if (forHold) {
                    result = Pumped::Key;
                } else if (pressMachineKey(*binding)) {
                    result = Pumped::Key;
                }
            }
            break;
        default:
            break;
        }
        swallowText_ = false;
    }
    swallowText_ = false;
    if (!forHold)
        if (std::optional<Binding> repeat = input_->dueRepeat(now()); repeat && pressMachineKey(*repeat))
            result = Pumped::Key;
    lastPump_ = lastFullPump_ = now();
    return closed_ ? Pumped::Closed : result;
}

bool WindowHost::pressMachineKey(Binding binding) {
    if (!options_.replay.empty()) {
        // A replay brings its own keys; STOP leaves it.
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
    default:
        return;
    }
    applyVolume();
    std::fprintf(stderr, "puffy_world: volume %d%s\n", volume_, muted_ ? " (muted)" : "");
}

void WindowHost::applyVolume() {
    // Only the loudness of the samples changes: no tone starts, ends or waits differently.
    if (synth_) synth_->setAmplitude(muted_ ? 0 : static_cast<int16_t>(TONE_AMPLITUDE * volume_ / 100));
}

void WindowHost::saveScreenshot() {
    std::vector<uint32_t> pixels;
    if (heldFrame_) {
        pixels = *heldFrame_;
    } else {
        composeFrame(pixels);
    }
    pixels.resize(PAGE_DOTS);
    int width = SCREEN_WIDTH, height = SCREEN_HEIGHT;
    if (options_.settings.scaleShots) {
        // The picture as the window shows it: drawn again and read back before it is presented.
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const SDL_Rect target = pictureRect(w, h, options_.settings.aspect);
        std::vector<uint32_t> scaled(static_cast<std::size_t>(target.w) * target.h);
        SDL_UpdateTexture(texture_, nullptr, pixels.data(), SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t)));
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        if (SDL_RenderReadPixels(renderer_, &target, SDL_PIXELFORMAT_RGB888, scaled.data(),
                                 target.w * static_cast<int>(sizeof(uint32_t))) == 0) {
            pixels.swap(scaled);
            width = target.w;
            height = target.h;
        } else {
            std::fprintf(stderr, "puffy_world: cannot read the window back (%s); saving 640 x 400\n", SDL_GetError());
        }
        SDL_RenderPresent(renderer_);
    }
    namespace fs = std::filesystem;
    char stamp[64];
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(stamp, sizeof stamp, "puffy_world_%Y-%m-%d_%H-%M-%S", &local);
    std::error_code ec;
    fs::create_directories(screenshotFolder_, ec);
    fs::path path = fs::path(screenshotFolder_) / (std::string(stamp) + ".png");
    for (int n = 2; fs::exists(path, ec); ++n)  // two in one second
        path = fs::path(screenshotFolder_) / (std::string(stamp) + "_" + std::to_string(n) + ".png");
    try {
        writeRgbPng(path.string(), pixels.data(), width, height);
    } catch (const ProgramError& error) {
        // A picture that could not be saved is no reason to stop the game.
        std::fprintf(stderr, "puffy_world: %s\n", error.message.c_str());
        return;
    }
    std::fprintf(stderr, "puffy_world: screenshot saved: %s\n", fs::absolute(path, ec).string().c_str());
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
}

void WindowHost::setScript(std::vector<ScriptCommand> commands) {
    script_ = std::move(commands);
    scriptNext_ = 0;
    scriptDue_ = 0;
    hasScript_ = true;
}

int64_t WindowHost::nextScriptDue() const {
    if (!hasScript_) return INT64_MAX;
    // Waits not yet added in make the next action later, never earlier.
    int64_t due = scriptDue_;
    for (std::size_t i = scriptNext_; i < script_.size() && script_[i].kind == ScriptCommand::Wait; ++i)
        due += script_[i].micros;
    return due;
}

bool WindowHost::runDueScript(int64_t t, bool forHold) {
    for (;;) {
        while (scriptNext_ < script_.size() && script_[scriptNext_].kind == ScriptCommand::Wait)
            scriptDue_ += script_[scriptNext_++].micros;
        if (t < scriptDue_) return true;
        if (scriptNext_ == script_.size()) {
            if (forHold) return false;
            throw ProgramEnd{0, ProgramEnd::ScriptDone};
        }
        const ScriptCommand& command = script_[scriptNext_++];
        if (command.kind == ScriptCommand::Press) {
            if (forHold) return false;  // a key ends the wait on the final screen
            logKey();
            for (const KeyPress& key : command.keys) hostPress(key);
        }
        writeScriptOutput(command);
    }
}

void WindowHost::notePicture() {
    if (pictureSeen_ || (display().shownVersion == presentedVersion_ && !needRedraw_)) return;
    pictureSeen_ = true;
    pictureSeenAt_ = now();
    pictureSeenSchedule_ = std::max(paceDeadline_, waitedUntil_);
    pictureHeld_ = "none";
}

void WindowHost::logKey() {
    if (!timingLog_) return;
    std::fprintf(timingLog_, "key %lld\n", static_cast<long long>(now()));
    std::fflush(timingLog_);
}

void WindowHost::presentIfDue(int64_t sleepingUntil) {
    const uint64_t version = display().shownVersion;
    if (version == presentedVersion_ && !needRedraw_) return;
    const int64_t exact = now();
    if (version != movedVersion_) {
        // The passes of the delay loop run up to a few milliseconds ahead of
        // the clock: a picture they made is due at their deadline, not before
        // it. Behind them (after a tone, say), it is due now.
        movedVersion_ = version;
        movedDue_ = std::max(paceDeadline_, exact);
    }
    if (timingLog_) notePicture();
    // About to sleep: what would be shown during the sleep is composed now and
    // shown at its time.
    const bool beforeSleep = sleepingUntil > exact;
    const int64_t slot = lastPresent_ + frameInterval_;
    if (std::max(exact, movedDue_) < slot && !(beforeSleep && slot < sleepingUntil)) {
        pictureHeld_ = "refresh";
        return;
    }
    // Menus rewrite the same words on every pass: when nothing the picture
    // is made of has changed, it is neither composed nor sent again, and the
    // refresh slot stays free for the next real change.
    if (!needRedraw_ && !beforeSleep && exact - lastCompare_ < COMPARE_INTERVAL) {
        if (pictureHeld_[0] == 'n') pictureHeld_ = "compare";
        return;
    }
    lastCompare_ = exact;
    const bool changed = shown_.differs();
    presentedVersion_ = version;
    pictureSeen_ = false;
    if (!changed && !needRedraw_) return;
    const int64_t composing = timingLog_ ? now() : 0;
    const SchedTimes before = timingLog_ ? schedTimes() : SchedTimes{};
    composeFrame(frame_);
    // Of the changes seen since the last comparison, the last one made the picture.
    const int64_t due = std::max(movedDue_, slot);
    if (timingLog_) {
        const int64_t composed = now();
        const SchedTimes after = schedTimes();
        std::fprintf(timingLog_, "picture %lld %lld %lld %lld %lld %lld %lld %lld %s\n",
                     static_cast<long long>(pictureSeenAt_), static_cast<long long>(pictureSeenSchedule_),
                     static_cast<long long>(composing), static_cast<long long>(composed),
                     static_cast<long long>(before.ran), static_cast<long long>(before.queued),
                     static_cast<long long>(after.ran), static_cast<long long>(after.queued), pictureHeld_);
    }
    if (due > now()) sleepTo(due);
    present(frame_, due);
    // Kept as the one shown only now: the copy is no part of the way to the present.
    if (changed) shown_.take();
    needRedraw_ = false;
}

void WindowHost::present(const std::vector<uint32_t>& frame, int64_t due) {
    const int64_t started = now();
    if (timingLog_) {
        const SchedTimes times = schedTimes();
        std::fprintf(timingLog_, "present %lld %lld %lld %lld\n", static_cast<long long>(started),
                     static_cast<long long>(due < 0 ? started : due), static_cast<long long>(times.ran),
                     static_cast<long long>(times.queued));
        std::fflush(timingLog_);
    }
    lastPresent_ = started;
    ++presents_;
    SDL_UpdateTexture(texture_, nullptr, frame.data(), SCREEN_WIDTH * static_cast<int>(sizeof(uint32_t)));
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect target = pictureRect(w, h, options_.settings.aspect);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

SDL_Rect pictureRect(int w, int h, bool aspect) {
    // At 4:3 the picture is 640 x 480 dots' worth: whole factors stay crisp across.
    const int shownHeight = aspect ? SCREEN_WIDTH * 3 / 4 : SCREEN_HEIGHT;
    // The largest whole factor that fits, centred on black; a window smaller
    // than one screen still shows all of it.
    SDL_Rect target;
    const int factor = std::min(w / SCREEN_WIDTH, h / shownHeight);
    if (factor >= 1) {
        target.w = SCREEN_WIDTH * factor;
        target.h = shownHeight * factor;
    } else {
        const double fit = std::min(static_cast<double>(w) / SCREEN_WIDTH, static_cast<double>(h) / shownHeight);
        target.w = std::max(1, static_cast<int>(SCREEN_WIDTH * fit));
        target.h = std::max(1, static_cast<int>(shownHeight * fit));
    }
    target.x = (w - target.w) / 2;
    target.y = (h - target.h) / 2;
    return target;
}

void WindowHost::hold(const std::vector<uint32_t>* fixedFrame) {
    // Keys typed before the end are no answer to it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERBUTTONUP);
    input_->release();
    heldFrame_ = fixedFrame;
    needRedraw_ = true;
    for (;;) {
        const int64_t t = now();
        if (hasScript_ && !runDueScript(t, true)) return;
        if (pumpEvents(true) != Pumped::Nothing) return;
        if (fixedFrame) {
            if (needRedraw_ && t - lastPresent_ >= frameInterval_) {
                present(*fixedFrame);
                needRedraw_ = false;
            }
        } else {
            presentIfDue();
        }
        int64_t wait = 50000;
        if (needRedraw_ || display().shownVersion != presentedVersion_) wait = frameInterval_;
        if (hasScript_) wait = std::min(wait, std::max<int64_t>(0, nextScriptDue() - t));
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<int64_t>(1, wait / 1000)));
    }
}

void WindowHost::holdFinalScreen() { hold(nullptr); }

void WindowHost::holdErrorScreen(const std::string& message) {
    std::vector<uint32_t> frame;
    composeFrame(frame);
    drawErrorBox(frame, message);
    hold(&frame);
}

int runWindow(const Options& given, const std::function<void()>& program) {
    Options options = given;
    if (!resolveSettings(options)) return 2;
    std::vector<ScriptCommand> commands;
    if (!options.script.empty() && !loadScript(options, commands)) return 2;
    ReplayRun run(options);
    if (!run.load()) return 2;
    // A recorded run sees one date from start to end; a playback the recorded one.
    if (!options.record.empty() && options.date.empty()) options.date = localToday();
    options.date = run.date(options.date);

    WindowHost host(options);
    if (!host.ok()) {
        std::fprintf(stderr, "puffy_world: %s\n", host.error().c_str());
        return 1;
    }
    // A player's first run leaves the file to edit; a scripted run (a test, a
    // demo), a replay and a run on another settings file leave the data folder as it was.
    if (options.settingsFile.empty() && options.script.empty() && options.replay.empty()) writeDefaultSettingsFile();
    if (!options.script.empty()) host.setScript(std::move(commands));
    setHost(&host);
    resetMachine();

    int status = 0;
    bool failed = false;
    bool ended = false;
    std::string failure;
    try {
        try {
            run.begin("window", true);
            program();
        } catch (const ProgramEnd& end) {
            status = end.status;
            // However it ended, a save in progress never replaces the old file.
            abandonOutput();
            closeFile();
            ended = true;
            status = run.finish(endHow(end.reason), status);
            // The ending screen stays until the player has read it.
            if (end.reason == ProgramEnd::ByProgram) host.holdFinalScreen();
        }
    } catch (const ProgramError& error) {
        failed = true;
        failure = error.message;
    } catch (const std::exception& error) {
        failed = true;
        failure = error.what();
    }
    if (failed) {
        abandonOutput();
        closeFile();
        std::fprintf(stderr, "puffy_world: error: %s\n", failure.c_str());
        status = 1;
        if (!ended) {
            try {
                run.finish("error", 1);
            } catch (const ProgramError& error) {
                std::fprintf(stderr, "puffy_world: error: %s\n", error.message.c_str());
            }
        }
        try {
            host.holdErrorScreen(failure);
        } catch (const ProgramError& error) {
            std::fprintf(stderr, "puffy_world: error: %s\n", error.message.c_str());
        }
    }
    setHost(nullptr);
    return status;
}

}  // namespace platform
