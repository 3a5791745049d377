// The window host: its tone rendering by timestamp, and the real executable
// run in a window on a virtual X server with a short script.
#include <gtest/gtest.h>
#include <png.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "executable_run.h"
#include "game/routines.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/machine.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "platform/program_exit.h"
#include "platform/hosts/window_audio.h"
#include "platform/hosts/script.h"
#include "platform/hosts/settings.h"
#include "platform/hosts/window_host.h"
#include "platform/text_layer.h"

namespace fs = std::filesystem;
using platform::AudioTimeline;
using platform::ToneSynth;

namespace {

constexpr int RATE = 48000;
constexpr int BUFFER = 512;

// Drives a synthesiser the way the audio device does: buffers requested at
// host times `callbackAt(i)`, placed by an AudioTimeline, rendered in turn.
struct Rendered {
    std::vector<int16_t> samples;
    std::vector<double> bufferStarts;  // host time of each buffer's first sample
    std::vector<double> sampleMicros;  // host time each sample of the buffer stands for
    std::vector<int64_t> askedAt;      // host time of each callback
    double hostTimeOf(std::size_t sample) const {
        return bufferStarts[sample / BUFFER] + (sample % BUFFER) * sampleMicros[sample / BUFFER];
    }
};

template <class CallbackTime>
Rendered renderThroughTimeline(ToneSynth& synth, int buffers, int64_t latency, CallbackTime callbackAt) {
    AudioTimeline timeline(RATE, latency);
    Rendered out;
    std::vector<int16_t> buffer(BUFFER);
    for (int i = 0; i < buffers; ++i) {
        const int64_t now = callbackAt(i);
        const double start = timeline.next(now, BUFFER, &synth);
        out.askedAt.push_back(now);
        out.bufferStarts.push_back(start);
        out.sampleMicros.push_back(timeline.microsPerSample());
        synth.render(buffer.data(), BUFFER, start, timeline.microsPerSample());
        out.samples.insert(out.samples.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// First and one past the last sounding sample.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<int16_t>& samples) {
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0) {
            first = std::min(first, i);
            last = i + 1;
        }
    return {first, last};
}

int signChanges(const std::vector<int16_t>& samples, std::size_t from, std::size_t to) {
    int changes = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((samples[i] > 0) != (samples[i - 1] > 0) && samples[i] != 0 && samples[i - 1] != 0) ++changes;
    return changes;
}

}  // namespace

TEST(ToneSynth, RendersEachToneForItsScheduledLengthAtItsFrequency) {
    struct Case {
        const char* what;
        int frequency;
        int64_t start, end;
    };
    const Case cases[] = {
        {"one 55 ms tone", 440, 100000, 155000},
        {"one 5 ms tone", 2000, 30000, 35000},
        {"a tone of 17.5 ms", 2000, 12500, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ToneSynth synth(RATE, 4000);
        synth.schedule(c.frequency, c.start, c.end);
        std::vector<int16_t> samples(RATE / 2);
        for (std::size_t at = 0; at < samples.size(); at += BUFFER)
            synth.render(samples.data() + at, static_cast<int>(std::min<std::size_t>(BUFFER, samples.size() - at)),
                         at * 1e6 / RATE);
        const auto [first, last] = soundingSpan(samples);
        const double startSample = c.start * RATE / 1e6, endSample = c.end * RATE / 1e6;
        EXPECT_NEAR(static_cast<double>(first), startSample, 1.0);
        EXPECT_NEAR(static_cast<double>(last), endSample, 1.0);
        // Two sign changes a cycle: the pitch is the one asked for.
        const double cycles = (c.end - c.start) / 1e6 * c.frequency;
        EXPECT_NEAR(signChanges(samples, first, last), 2 * cycles, 2.0);
        EXPECT_EQ(synth.queued(), 0u) << "a tone that has ended is forgotten";
    }
}

TEST(ToneSynth, SilenceAndGapsBetweenTonesStaySilent) {
    ToneSynth synth(RATE, 4000);
    synth.schedule(500, 0, 10000);
    synth.schedule(0, 10000, 20000);  // the rest of a staccato note
    synth.schedule(500, 30000, 40000);
    std::vector<int16_t> samples(RATE / 20);  // 50 ms
    synth.render(samples.data(), static_cast<int>(samples.size()), 0);
    auto countSounding = [&](double fromMicros, double toMicros) {
        int n = 0;
        for (std::size_t i = static_cast<std::size_t>(fromMicros * RATE / 1e6);
             i < static_cast<std::size_t>(toMicros * RATE / 1e6); ++i)
            n += samples[i] != 0;
        return n;
    };
    EXPECT_EQ(countSounding(0, 10000), 480);
    EXPECT_EQ(countSounding(10000, 30000), 0);
    EXPECT_EQ(countSounding(30000, 40000), 480);
    EXPECT_EQ(countSounding(40000, 50000), 0);
}

// 380 tones of 5 ms, back to back as the game schedules them, rendered by
// buffers whose callbacks come late, early and in bursts, or from a sound
// card whose clock runs slow or fast: the run still lasts 1.9 s, and each
// tone of a run of tones and rests still lasts 5 ms and starts when it should
// (one latency after its time on the host clock).
TEST(ToneSynth, TimelineKeepsToneLengthsWhateverTheCallbacksDo) {
    struct Case {
        const char* what;
        double clockRatio;  // host microseconds per sound-card microsecond
        int jitterMicros;
        int burst;          // callbacks that come at once
        int prefill;        // buffers the device asks for at once when it starts
    };
    const Case cases[] = {
        {"steady callbacks", 1.0, 0, 1, 1},
        {"jittery callbacks", 1.0, 4000, 1, 1},
        {"callbacks two at a time", 1.0, 0, 2, 1},
        {"slow sound card", 1.002, 1000, 1, 1},
        {"fast sound card", 0.99, 1000, 1, 1},
        {"a device that fills four buffers first", 1.0, 500, 1, 4},
    };
    const int64_t start = 200000, latency = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double bufferMicros = BUFFER * 1e6 / RATE;
        auto callbacks = [&c, bufferMicros](unsigned seed) {
            return [&c, bufferMicros, random = std::mt19937(seed)](int i) mutable {
                std::uniform_int_distribution<int> jitter(-c.jitterMicros, c.jitterMicros);
                const int slot = std::max(0, (i - c.prefill + 1) / c.burst * c.burst);
                return static_cast<int64_t>(slot * bufferMicros * c.clockRatio) + jitter(random);
            };
        };

        ToneSynth run(RATE, 4000);
        for (int i = 0; i < 380; ++i) run.schedule(i % 2 ? 300 : 600, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered all = renderThroughTimeline(run, 3 * RATE / BUFFER, latency, callbacks(7));
        const auto [first, last] = soundingSpan(all.samples);
        ASSERT_LT(first, last);
        EXPECT_NEAR(static_cast<double>(last - first) / RATE, 1.9, 1.9 * 0.03);

        ToneSynth alternating(RATE, 4000);
        for (int i = 0; i < 380; ++i)
            alternating.schedule(i % 2 ? 0 : 1000, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered pulses = renderThroughTimeline(alternating, 3 * RATE / BUFFER, latency, callbacks(11));
        struct Pulse {
            std::size_t first;
            int length;
        };
        std::vector<Pulse> sounding;
        for (std::size_t i = 0; i < pulses.samples.size(); ++i) {
            if (pulses.samples[i] == 0) continue;
            if (i == 0 || pulses.samples[i - 1] == 0) sounding.push_back({i, 0});
            ++sounding.back().length;
        }
        ASSERT_EQ(sounding.size(), 190u);
        for (std::size_t n = 0; n < sounding.size(); ++n) {
            EXPECT_NEAR(sounding[n].length, 0.005 * RATE, 0.005 * RATE * 0.03) << "tone " << n;
            // Rendered at its own host time; heard one latency later, whatever the device.
            EXPECT_NEAR(pulses.hostTimeOf(sounding[n].first), start + 10000.0 * n, 1000.0) << "tone " << n;
        }
        // Once settled, each buffer lies one latency behind the clock at its
        // callback, give or take the callbacks' own unevenness.
        for (const Rendered* r : {&all, &pulses}) {
            double worst = 0;
            for (std::size_t i = 50; i < r->bufferStarts.size(); ++i)
                worst = std::max(worst, std::fabs(r->bufferStarts[i] + latency - r->askedAt[i]));
            EXPECT_LT(worst, bufferMicros * c.burst + c.jitterMicros + 2000.0);
        }
    }
}

// A device whose clock runs fast or slow by several per cent, steadily: SDL's
// disk driver asks for a 10.67 ms buffer every 10 ms, a cheap sound card may be
// a few per cent slow. The buffers then stand for that much host time, so every
// tone of a run still sounds whole (not cut into pieces by catching up), for
// its length on the host clock, at its pitch, and the run keeps its length.
TEST(AudioTimeline, ADeviceWhoseClockIsOffByPerCentsStillPlaysWholeTones) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    for (double clockRatio : {0.9375, 0.94, 1.05}) {
        SCOPED_TRACE(clockRatio);
        const int64_t start = 300000, latency = 30000;
        ToneSynth alternating(RATE, 4000);
        for (int i = 0; i < 380; ++i)
            alternating.schedule(i % 2 ? 0 : 1000, start + 5000 * i, start + 5000 * (i + 1));
        const Rendered r = renderThroughTimeline(alternating, 4 * RATE / BUFFER, latency, [&](int i) {
            return static_cast<int64_t>(i * bufferMicros * clockRatio);
        });
        std::vector<std::pair<std::size_t, std::size_t>> pulses;  // first and one past the last sample
        for (std::size_t i = 0; i < r.samples.size(); ++i) {
            if (r.samples[i] == 0) continue;
            if (i == 0 || r.samples[i - 1] == 0) pulses.push_back({i, i});
            pulses.back().second = i + 1;
        }
        ASSERT_EQ(pulses.size(), 190u) << "tones were cut or lost";
        for (std::size_t n = 0; n < pulses.size(); ++n) {
            const double length = r.hostTimeOf(pulses[n].second - 1) - r.hostTimeOf(pulses[n].first);
            EXPECT_NEAR(length, 5000, 5000 * 0.03) << "tone " << n;
            const int changes = signChanges(r.samples, pulses[n].first, pulses[n].second);
            EXPECT_NEAR(changes, 10, 2) << "tone " << n << ": 1000 Hz for 5 ms";
        }
        const double run = r.hostTimeOf(pulses.back().second - 1) - r.hostTimeOf(pulses.front().first);
        EXPECT_NEAR(run, 1895000, 1895000 * 0.01);
        // And the sound stays one latency behind the game.
        for (std::size_t i = 100; i < r.bufferStarts.size(); ++i)
            EXPECT_NEAR(r.bufferStarts[i] + latency - r.askedAt[i], 0, 3000) << "buffer " << i;
    }
}

TEST(AudioTimeline, BuffersFollowEachOtherAndStartAfreshAfterAStall) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    AudioTimeline timeline(RATE, 30000);
    const double first = timeline.next(1000000, BUFFER);
    EXPECT_DOUBLE_EQ(first, 1000000 - 30000) << "the first buffer lies one latency behind the clock";
    const double second = timeline.next(1000000 + static_cast<int64_t>(bufferMicros) + 3000, BUFFER);
    EXPECT_NEAR(second, first + bufferMicros, 100) << "a late callback does not open a gap";
    // The device was suspended for two seconds: no catching up through old tones.
    const double afterStall = timeline.next(3000000, BUFFER);
    EXPECT_DOUBLE_EQ(afterStall, 3000000 - 30000);
}

// Over ten minutes a sound card 0.2 % slow would leave the sound 1.2 s behind
// the game; the timeline keeps it within a buffer, without a jump between buffers.
TEST(AudioTimeline, TakesInTheDriftOfTheSoundCardSmoothly) {
    const double bufferMicros = BUFFER * 1e6 / RATE;
    const int64_t latency = 30000;
    AudioTimeline timeline(RATE, latency);
    double previous = 0;
    double worstStep = 0, lastOffset = 0;
    const int buffers = static_cast<int>(600e6 / bufferMicros);
    for (int i = 0; i < buffers; ++i) {
        const int64_t hostNow = static_cast<int64_t>(i * bufferMicros * 1.002);
        const double start = timeline.next(hostNow, BUFFER);
        if (i > 0) worstStep = std::max(worstStep, std::fabs(start - previous - bufferMicros));
        previous = start;
        lastOffset = start - static_cast<double>(hostNow - latency);
    }
    EXPECT_LT(std::fabs(lastOffset), bufferMicros);
    EXPECT_LT(worstStep, bufferMicros * 0.01);
}

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

// Waits for `pid` at most `seconds`; its exit status, or -1 when it had to be killed.
int waitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A virtual X server on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves refuses the next one for a moment.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitFor(pid_, 10);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// From a thread playing the desktop: waits up to five seconds for the host's
// wait to return, and otherwise closes the window to end it; true when it had to.
bool closeUnlessReturned(const std::atomic<bool>& returned) {
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (returned) return false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    return true;
}

uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Runs the program in `dir` in a window on `display`, with SDL's dummy sound
// driver; its exit status (-1 when it had to be killed after two minutes).
int runInWindow(const fs::path& dir, const std::string& display, std::vector<std::string> arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv = {const_cast<char*>(PUFFY_WORLD_EXE)};
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(PUFFY_WORLD_EXE, argv.data());
        _exit(127);
    }
    return pid > 0 ? waitFor(pid, 120) : -1;
}

// Runs the program headless in `dir` with `arguments`; its exit status, its output in out.txt.
int runHeadlessIn(const fs::path& dir, const std::string& arguments) {
    const std::string command =
        "cd '" + dir.string() + "' && '" PUFFY_WORLD_EXE "' --headless " + arguments + " >out.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

// The real program in a window: the script's commands run on the real clock,
// relative paths are the caller's, and it ends with status 0 both when the
// script runs out and when the program ends first (the closing screen is
// held, and the rest of the script still runs on it).
TEST(WindowHost, RunsTheProgramInAWindowUnderAScript) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

    struct Case {
        const char* what;
        const char* script;
        bool display;      // started with a display to open the window on
        int status;
        const char* png;   // expected 640 x 400 screenshot, or nullptr
        const char* text;  // expected text dump, or nullptr
    };
    const Case cases[] = {
        {"the script runs out", "wait 0.5\nshot shots/running.png\nwait 0.2\n", true, 0, "shots/running.png",
         nullptr},
        {"the program ends first", "wait 0.5\npress STOP\nwait 0.5\ntext ending.txt\nshot ending.png\n", true, 0,
         "ending.png", "ending.txt"},
        // Not a game running unseen in memory: an error, and nothing written.
        {"no display to open a window on", "wait 0.5\nshot never.png\n", false, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir;
        ASSERT_TRUE(makeRunFolder(dir));
        fs::create_directories(dir / "shots");
        std::ofstream(dir / "run.txt") << c.script;

        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            if (c.display) {
                setenv("DISPLAY", display.name().c_str(), 1);
            } else {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                unsetenv("SDL_VIDEODRIVER");
            }
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(PUFFY_WORLD_EXE, PUFFY_WORLD_EXE, "--script", "run.txt", "--data-dir", "data", "--date",
                  "2026-12-21", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitFor(pid, 60), c.status);
        if (!c.display) {
            EXPECT_FALSE(fs::exists(dir / "never.png"));
        }

        if (c.png) {
            const std::string png = readBytes(dir / c.png);
            ASSERT_GE(png.size(), 24u) << c.png << " missing or cut short";
            EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(png.substr(12, 4), "IHDR");
            EXPECT_EQ(bigEndian32(png, 16), 640u);
            EXPECT_EQ(bigEndian32(png, 20), 400u);
        }
        if (c.text) {
            const std::string text = readBytes(dir / c.text);
            const auto rows = std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
            EXPECT_EQ(rows, 25) << "25 rows of text";
        }
        // The data folder keeps only the data files: nothing of the script lands there.
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(dir / "data")) entries += entry.is_regular_file();
        EXPECT_EQ(entries, 2);
        fs::remove_all(dir);
    }
}

// A run in a window, on the real clock, with presses over the title, the
// instructions, the speed select (which saves its setting), the level select
// and several pairs of play, then STOP: played back headless it ends on the
// same screen and text, with the same data files and the same tones (the
// playback checks every tone against the recording's hash).
TEST(WindowHost, ARunRecordedInAWindowPlaysBackHeadlessToTheSameEnd) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    fs::path dir;
    ASSERT_TRUE(makeRunFolder(dir));
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress ESC\nwait 1\npress LEFT\nwait 0.3\n"
                                      "press LEFT\nwait 0.3\npress RETURN\nwait 1.5\npress RIGHT\nwait 0.3\npress RETURN\n"
                                      "wait 2\npress LEFT\nwait 0.4\npress F5\nwait 0.5\npress DOWN\nwait 1.5\n"
                                      "press RIGHT\nwait 0.3\npress RIGHT\nwait 0.4\npress DOWN\nwait 1.5\npress F5\n"
                                      "wait 0.3\npress LEFT\nwait 0.4\npress DOWN\nwait 2\npress STOP\nwait 1\n";
    ASSERT_EQ(runInWindow(dir, display.name(),
                          {"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21", "--record",
                           "window.replay", "--final-shot", "window.png", "--final-text", "window.txt"}),
              0);
    const std::string replay = readBytes(dir / "window.replay");
    ASSERT_EQ(replay.rfind("PUFFY_WORLD replay 1\nhost window\nclock real\n", 0), 0u) << replay.substr(0, 200);
    EXPECT_NE(replay.find("\nwait "), std::string::npos) << "tone waits on a real clock are counted";
    EXPECT_NE(replay.find(" program "), std::string::npos) << "the run ended on the ending screen";
    // The speed select saved its setting: the files compared are the run's own work.
    EXPECT_NE(readBytes(dir / "data" / "PUFFY_S.DAT"), readBytes(fs::path(PUFFY_SOURCE_DIR) / "data" / "PUFFY_S.DAT"));

    fs::create_directory(dir / "again");
    EXPECT_EQ(runHeadlessIn(dir, "--replay window.replay --data-dir again --final-shot again.png --final-text again.txt"),
              0)
        << readBytes(dir / "out.txt");
    EXPECT_EQ(readBytes(dir / "again.png"), readBytes(dir / "window.png"));
    EXPECT_EQ(readBytes(dir / "again.txt"), readBytes(dir / "window.txt"));
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        EXPECT_EQ(readBytes(dir / "again" / name), readBytes(dir / "data" / name)) << name;
    fs::remove_all(dir);
}

// --timing-log over the title, the level select and some play: every line in
// the order of the clock; every present at or after its due time, and after
// the picture line saying how it came about; the only wait between the two is
// the sleep to that due time, and it never ends before it; the thread's run
// and run-queue times only grow.
TEST(WindowHost, TheTimingLogAccountsForEveryPresentAndWait) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    fs::path dir;
    ASSERT_TRUE(makeRunFolder(dir));
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1\npress RIGHT\nwait 0.3\n"
                                      "press LEFT\nwait 0.3\npress RETURN\nwait 2\npress STOP\nwait 0.5\n";
    ASSERT_EQ(runInWindow(dir, display.name(),
                          {"--script", "run.txt", "--data-dir", "data", "--date", "2026-12-21", "--timing-log",
                           "timing.log"}),
              0);
    std::ifstream log(dir / "timing.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line.rfind("clock_zero_epoch_us ", 0), 0u) << line;

    std::map<std::string, int> counts;
    long long clock = 0;                   // the latest time a line was written at
    long long ran = -1, queued = -1;       // the thread's times at the last line that gave them
    bool pictureOpen = false;              // a picture line waits for its present
    std::vector<long long> sleepToDue;     // the wait after the picture line: target, returned
    // The time a line was written at comes after the one of the line before.
    auto at = [&](const std::string& where, long long t) {
        EXPECT_GE(t, clock) << where << ": out of the clock's order";
        clock = std::max(clock, t);
    };
    // The thread's times are totals so far.
    auto grows = [](const std::string& where, long long value, long long& last) {
        EXPECT_GE(value, 0) << where;
        EXPECT_GE(value, last) << where;
        last = value;
    };
    while (std::getline(log, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        ++counts[kind];
        if (kind == "refresh_interval") {
            long long interval = 0;
            in >> interval;
            EXPECT_GT(interval, 0) << line;
        } else if (kind == "wake") {
            long long target = 0, returned = 0;
            ASSERT_TRUE(in >> target >> returned) << line;
            at(line, returned);
            if (pictureOpen) {
                EXPECT_TRUE(sleepToDue.empty()) << line << ": a second wait before the present";
                sleepToDue = {target, returned};
            }
        } else if (kind == "picture") {
            long long seen = 0, meant = 0, composing = 0, composed = 0, r0 = 0, q0 = 0, r1 = 0, q1 = 0;
            std::string held;
            ASSERT_TRUE(in >> seen >> meant >> composing >> composed >> r0 >> q0 >> r1 >> q1 >> held) << line;
            EXPECT_FALSE(pictureOpen) << line << ": the picture before it was never presented";
            EXPECT_LE(seen, composing) << line;
            EXPECT_LE(composing, composed) << line;
            EXPECT_TRUE(held == "none" || held == "refresh" || held == "compare") << line;
            at(line, composed);
            grows(line, r0, ran);
            grows(line, q0, queued);
            grows(line, r1, ran);
            grows(line, q1, queued);
            pictureOpen = true;
            sleepToDue.clear();
        } else if (kind == "present") {
            long long started = 0, due = 0, r = 0, q = 0;
            ASSERT_TRUE(in >> started >> due >> r >> q) << line;
            EXPECT_GE(started, due) << line << ": shown before its due time";
            at(line, started);
            grows(line, r, ran);
            grows(line, q, queued);
            if (pictureOpen && !sleepToDue.empty()) {
                EXPECT_EQ(sleepToDue[0], due) << line << ": the wait before it was not the sleep to its due time";
                EXPECT_GE(sleepToDue[1], due) << line << ": the sleep to its due time ended before it";
            }
            pictureOpen = false;
        } else if (kind == "tone") {
            long long start = 0, end = 0;
            int frequency = 0;
            ASSERT_TRUE(in >> start >> end >> frequency) << line;
            EXPECT_LT(start, end) << line;
            EXPECT_GT(frequency, 0) << line;
        } else if (kind == "key") {
            long long t = 0;
            ASSERT_TRUE(in >> t) << line;
            at(line, t);
        } else {
            ADD_FAILURE() << "unknown line: " << line;
        }
    }
    EXPECT_FALSE(pictureOpen) << "the last picture was never presented";
    EXPECT_EQ(counts["refresh_interval"], 1);
    EXPECT_EQ(counts["key"], 6) << "the script's presses";
    EXPECT_GT(counts["tone"], 0);
    EXPECT_GT(counts["wake"], 100) << "the passes of the key loops sleep every few milliseconds";
    EXPECT_GT(counts["present"], 10);
    EXPECT_GE(counts["present"], counts["picture"]);
    fs::remove_all(dir);
}

// The other way round: a headless recording played back in a window, at the
// recorded pace, polling each tone wait as often as the virtual clock did;
// it ends where the recorded script ran out, on the same screen.
TEST(WindowHost, AHeadlessRecordingPlaysBackInAWindowToTheSameEnd) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    fs::path dir;
    ASSERT_TRUE(makeRunFolder(dir));
    std::ofstream(dir / "run.txt") << "wait 2.5\npress RETURN\nwait 3\npress RETURN\nwait 1.5\npress RETURN\nwait 2\n"
                                      "press LEFT\nwait 0.5\npress F5\nwait 0.5\npress DOWN\nwait 2\n";
    ASSERT_EQ(runHeadlessIn(dir, "--script run.txt --data-dir data --date 2026-12-21 --record run.replay "
                                 "--final-shot headless.png --final-text headless.txt"),
              0)
        << readBytes(dir / "out.txt");
    EXPECT_EQ(runInWindow(dir, display.name(),
                          {"--replay", "run.replay", "--final-shot", "window.png", "--final-text", "window.txt"}),
              0);
    EXPECT_EQ(readBytes(dir / "window.png"), readBytes(dir / "headless.png"));
    EXPECT_EQ(readBytes(dir / "window.txt"), readBytes(dir / "headless.txt"));
    fs::remove_all(dir);
}

namespace {

// The OpenGL libraries (and the processor-drawn drivers behind them) mapped into process `pid`.
std::vector<std::string> openGlMapped(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string name = line.substr(slash + 1);
        for (const char* gl : {"libGL", "libEGL", "libOpenGL", "_dri.so", "libgallium", "libLLVM", "libglapi"})
            if (name.find(gl) != std::string::npos && std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(name);
    }
    return found;
}

}  // namespace

// The renderer is decided before any OpenGL is loaded: on a virtual X server
// (no direct rendering, no graphics card) the window draws in software and no
// OpenGL library is ever mapped, unless the accelerated one is asked for.
TEST(WindowHost, ChoosesTheRendererWithoutLoadingOpenGlWhereItWouldRunOnTheProcessor) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    struct Case {
        const char* renderer;
        bool openGl;  // expected mapped once the first picture is up
    };
    for (const Case& c : {Case{"auto", false}, Case{"software", false}, Case{"accelerated", true}}) {
        SCOPED_TRACE(c.renderer);
        fs::path dir;
        ASSERT_TRUE(makeRunFolder(dir));
        // The shot is taken at the first poll point after the window is up; the long wait keeps it open.
        std::ofstream(dir / "run.txt") << "wait 0.3\nshot up.png\nwait 60\n";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int log = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            setenv("DISPLAY", display.name().c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("SDL_RENDER_DRIVER");
            // In a sanitizer build, the slow unwinder run on every allocation deadlocks
            // inside the software OpenGL's code generator as it registers its unwind tables.
            if (const char* asan = std::getenv("ASAN_OPTIONS"))
                setenv("ASAN_OPTIONS", (std::string(asan) + ":fast_unwind_on_malloc=1").c_str(), 1);
            execl(PUFFY_WORLD_EXE, PUFFY_WORLD_EXE, "--renderer", c.renderer, "--script", "run.txt", "--data-dir",
                  "data", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 1000 && !fs::exists(dir / "up.png"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool up = fs::exists(dir / "up.png");
        const std::vector<std::string> mapped = openGlMapped(pid);
        kill(pid, SIGTERM);
        waitFor(pid, 10);
        ASSERT_TRUE(up) << "the window never came up: " << readBytes(dir / "err.txt");
        if (c.openGl) {
            // Without any OpenGL on the machine the forced choice falls back, and says so.
            EXPECT_TRUE(!mapped.empty() ||
                        readBytes(dir / "err.txt").find("no accelerated renderer") != std::string::npos);
        } else {
            EXPECT_TRUE(mapped.empty()) << mapped.front() << " is mapped";
        }
        fs::remove_all(dir);
    }
}

// The host inside this process, in a window on a virtual X server: window
// system events are put in SDL's queue as the desktop would send them.
class WindowHostInProcess : public ::testing::Test {
protected:
    static inline VirtualDisplay* display_ = nullptr;

    static void SetUpTestSuite() {
        if (onPath("Xvfb")) display_ = new VirtualDisplay;
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    std::unique_ptr<platform::WindowHost> host;

    void SetUp() override { start(platform::Settings()); }
    // A fresh host on these settings.
    void start(const platform::Settings& settings) {
        if (!display_) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        ASSERT_FALSE(display_->name().empty()) << "Xvfb did not start";
        platform::setHost(nullptr);
        host.reset();
        setenv("DISPLAY", display_->name().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::Options options;
        options.date = "2026-12-21";
        options.settings = settings;
        host = std::make_unique<platform::WindowHost>(options);
        ASSERT_TRUE(host->ok()) << host->error();
        platform::setHost(host.get());
        platform::resetMachine();
    }
    void TearDown() override {
        platform::setHost(nullptr);
        host.reset();
    }

    static SDL_Event keyDown(SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event typed(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        return e;
    }
    // Hands the events to the host the way a wait does: it takes the window
    // system's events before it sleeps.
    void deliver(std::vector<SDL_Event> events) {
        for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        // Until the host has taken them all (it asks the window system every few milliseconds).
        for (int tries = 0; tries < 1000 && SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
             ++tries)
            host->sleepUntil(host->now() + 5000);
        ASSERT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    }
    static std::vector<std::string> drainKeys() {
        std::vector<std::string> keys;
        for (std::string k = platform::inkey(); !k.empty(); k = platform::inkey()) keys.push_back(k);
        return keys;
    }

    struct KeyCase {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> typedKeys;  // what inkey returns, all events off
        int event;                           // the event number taken while every event is held, or 0
    };
    // Delivers the case's events with every event off, then again with every
    // event held, where they are taken by their event and not typed;
    // `settle` follows each delivery.
    void expectArrival(const KeyCase& c, const std::vector<SDL_Event>& settle = {}) {
        static const int events[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 30, 31};
        SCOPED_TRACE(c.what);
        platform::resetEvents();
        deliver(c.events);
        EXPECT_EQ(drainKeys(), c.typedKeys);
        if (!settle.empty()) deliver(settle);

        platform::resetEvents();
        for (int key : events) platform::keyStop(key);
        deliver(c.events);
        for (int key : events) EXPECT_EQ(platform::eventSource(key).pending, key == c.event) << "event " << key;
        if (c.event) {
            EXPECT_TRUE(drainKeys().empty());
        }
        if (!settle.empty()) deliver(settle);
    }
};

TEST_F(WindowHostInProcess, HostKeysArriveAsTheMachinesKeys) {
    const std::vector<KeyCase> cases = {
        {"cursor left", {keyDown(SDLK_LEFT)}, {std::string("\0K", 2)}, platform::KEY_LEFT},
        {"cursor right", {keyDown(SDLK_RIGHT)}, {std::string("\0M", 2)}, platform::KEY_RIGHT},
        {"cursor up", {keyDown(SDLK_UP)}, {std::string("\0H", 2)}, platform::KEY_UP},
        {"cursor down", {keyDown(SDLK_DOWN)}, {std::string("\0P", 2)}, platform::KEY_DOWN},
        {"RETURN", {keyDown(SDLK_RETURN)}, {"\r"}, 0},
        {"keypad Enter", {keyDown(SDLK_KP_ENTER)}, {"\r"}, 0},
        {"ESC", {keyDown(SDLK_ESCAPE)}, {"\x1b"}, 0},
        {"f.5", {keyDown(SDLK_F5)}, {}, platform::KEY_F5},
        {"f.10", {keyDown(SDLK_F10)}, {}, platform::KEY_F10},
        {"Pause/Break is STOP", {keyDown(SDLK_PAUSE)}, {}, platform::KEY_STOP},
        {"F12 is STOP too", {keyDown(SDLK_F12)}, {}, platform::KEY_STOP},
        {"Insert is HELP", {keyDown(SDLK_INSERT)}, {}, platform::KEY_HELP},
        {"typed characters, space included", {typed("a Z7")}, {"a", " ", "Z", "7"}, 0},
        {"characters the machine has no key for", {typed("\xc3\xa9")}, {}, 0},
        {"the key repeat counts", {keyDown(SDLK_LEFT), keyDown(SDLK_LEFT, KMOD_NONE, true)},
         {std::string("\0K", 2), std::string("\0K", 2)}, platform::KEY_LEFT},
        {"Alt+Enter toggles fullscreen only", {keyDown(SDLK_RETURN, KMOD_LALT)}, {}, 0},
        {"desktop shortcuts are not the game's", {keyDown(SDLK_F4, KMOD_LALT), keyDown(SDLK_LEFT, KMOD_LGUI)}, {}, 0},
    };
    for (const KeyCase& c : cases) expectArrival(c);
    // Alt+Enter switches between window and fullscreen, each time it is pressed.
    for (int i = 0; i < 2; ++i) {
        const bool before = SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        deliver({keyDown(SDLK_KP_ENTER, KMOD_RALT)});
        EXPECT_NE(before, static_cast<bool>(SDL_GetWindowFlags(host->window()) & SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    EXPECT_TRUE(drainKeys().empty());
}

TEST_F(WindowHostInProcess, ClosingTheWindowEndsTheProgramAtOnce) {
    struct Case {
        const char* what;
        SDL_Event event;
    };
    SDL_Event closeWindow{};
    closeWindow.type = SDL_WINDOWEVENT;
    closeWindow.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (const Case& c : {Case{"the window's close button", closeWindow}, Case{"the desktop quits the program", quit}}) {
        SCOPED_TRACE(c.what);
        SDL_Event e = c.event;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        try {
            // A long tone: the close must not wait for its end.
            host->sleepUntil(host->now() + 60000000);
            ADD_FAILURE() << "the wait went on after the window was closed";
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.status, 0);
            EXPECT_EQ(end.reason, platform::ProgramEnd::WindowClosed);
        }
        // A new host: the old one has seen its window closed for good.
        TearDown();
        SetUp();
    }
    // The error screen after a failure waits for a key, and a close ends that wait too.
    SDL_Event e = closeWindow;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    host->holdErrorScreen("file not found: PUFFY_S.DAT");
}

TEST_F(WindowHostInProcess, ScriptCommandsRunAtTheirTimeAndTheEndOfTheScriptEndsTheProgram) {
    std::vector<platform::ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(platform::parseScript("press RETURN A\nwait 100\npress ESC\n", script, error)) << error;
    host->setScript(script);
    host->poll();
    EXPECT_EQ(drainKeys(), (std::vector<std::string>{"\r", "A"}));
    // The wait is real time: the next press and the end of the script lie 100 s ahead.
    host->poll();
    EXPECT_TRUE(drainKeys().empty());

    ASSERT_TRUE(platform::parseScript("press ESC\n", script, error)) << error;
    host->setScript(script);
    try {
        host->poll();
        host->poll();
        ADD_FAILURE() << "the program went on after its script ran out";
    } catch (const platform::ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.reason, platform::ProgramEnd::ScriptDone);
    }
    // The last press still went in (reading it back would poll, and end again).
    EXPECT_EQ(platform::keyBufferCount(), 1);

    // On the final screen a scripted key ends the wait, as a real one would.
    ASSERT_TRUE(platform::parseScript("press SPACE\nwait 100\n", script, error)) << error;
    host->setScript(script);
    host->holdFinalScreen();
}

TEST_F(WindowHostInProcess, TodayIsTheGivenDateOrTheLocalOne) {
    EXPECT_EQ(host->today(), "2026-12-21");
    platform::Options options;
    TearDown();
    setenv("DISPLAY", display_->name().c_str(), 1);
    platform::WindowHost local(options);
    ASSERT_TRUE(local.ok()) << local.error();
    const std::string today = local.today();
    ASSERT_EQ(today.size(), 10u);
    char expected[16];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(expected, sizeof expected, "%Y-%m-%d", &tm);
    EXPECT_EQ(today, expected);
}

// A replay brings its own keys: the player's go nowhere, but STOP leaves at once.
TEST_F(WindowHostInProcess, PlayingBackTheHostIgnoresKeysButStop) {
    platform::Options options;
    options.date = "2026-12-21";
    options.replay = "recorded.replay";
    platform::setHost(nullptr);
    host.reset();
    host = std::make_unique<platform::WindowHost>(options);
    ASSERT_TRUE(host->ok()) << host->error();
    platform::setHost(host.get());
    platform::resetMachine();
    deliver({keyDown(SDLK_RETURN), typed("a"), keyDown(SDLK_LEFT)});
    EXPECT_TRUE(drainKeys().empty());
    platform::keyStop(platform::KEY_LEFT);
    deliver({keyDown(SDLK_LEFT), keyDown(SDLK_F5)});
    EXPECT_FALSE(platform::eventSource(platform::KEY_LEFT).pending);
    for (SDL_Keycode stop : {SDLK_PAUSE, SDLK_F12}) {
        SDL_Event e = keyDown(stop);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        try {
            host->sleepUntil(host->now() + 60000000);
            ADD_FAILURE() << "STOP did not end the playback";
        } catch (const platform::ProgramEnd& end) {
            EXPECT_EQ(end.reason, platform::ProgramEnd::WindowClosed);
        }
        TearDown();
        SetUp();
        platform::setHost(nullptr);
        host.reset();
        host = std::make_unique<platform::WindowHost>(options);
        ASSERT_TRUE(host->ok()) << host->error();
        platform::setHost(host.get());
    }
}

// The closing screen stays until a real key: keys typed before the end, a
// modifier alone and the desktop's key repeat do not count.
TEST_F(WindowHostInProcess, FinalScreenWaitsForAFreshKey) {
    SDL_Event early = keyDown(SDLK_RETURN);
    ASSERT_EQ(SDL_PushEvent(&early), 1);
    std::atomic<bool> returned{false};
    std::vector<std::string> endedBy;  // the keys after which the wait had already ended
    bool neededClose = false;
    std::thread desktop([&] {
        auto settle = [&] {  // the host looks at the window system at least every 50 ms while it holds
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        };
        settle();
        if (returned) endedBy.push_back("RETURN typed before the end");
        const std::pair<const char*, SDL_Event> keys[] = {{"Shift alone", keyDown(SDLK_LSHIFT)},
                                                          {"a repeat", keyDown(SDLK_LEFT, KMOD_NONE, true)}};
        for (auto [name, e] : keys) {
            SDL_PushEvent(&e);
            settle();
            if (returned) endedBy.push_back(name);
        }
        SDL_Event esc = keyDown(SDLK_ESCAPE);
        SDL_PushEvent(&esc);
        // A wait that ignores the ESC as well is ended by closing the window, and fails below.
        neededClose = closeUnlessReturned(returned);
    });
    host->holdFinalScreen();
    returned = true;
    desktop.join();
    EXPECT_TRUE(endedBy.empty()) << "the wait ended after " << endedBy.front();
    EXPECT_FALSE(neededClose) << "the ESC did not end the wait";
    EXPECT_EQ(platform::keyBufferCount(), 0) << "keys on the final screen go nowhere";
}

// Presents are counted by the host; the picture is changed through the machine's own operations.
class WindowHostPresents : public WindowHostInProcess {
protected:
    // Long enough for the refresh slot and the pass deadline to lie in the past.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
};

// A change is shown at the next poll point after it; a rewrite that leaves the
// picture as it was shows nothing and does not hold back the change after it.
TEST_F(WindowHostPresents, AChangeIsShownAtTheNextPollPointEvenAfterAnUnchangedRewrite) {
    using namespace platform;
    struct Case {
        const char* what;
        std::function<void()> unchanged;  // moves the shown version, not the picture
        std::function<void()> change;
    };
    const Case cases[] = {
        {"text", [] { fillBox(0, 0, 100, 100, 0); }, [] { locate(12, 31); printText("NORMAL"); }},
        {"a page", [] { drawLine(0, 0, 639, 0, 0); }, [] { fillBox(10, 10, 20, 20, 4); }},
        {"the palette", [] { drawLine(0, 399, 639, 399, 0); }, [] { setPalette(0, 0x00F); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever is due is shown first: the picture, then a redraw the window
        // system asked for meanwhile (a poll shows the picture before it pumps).
        for (int i = 0; i < 2; ++i) {
            settle();
            host->poll();
        }
        settle();
        const uint64_t before = host->presents();
        const uint64_t version = display().shownVersion;
        c.unchanged();
        ASSERT_NE(display().shownVersion, version) << "the rewrite does not stand for one that moves the version";
        host->poll();
        EXPECT_EQ(host->presents(), before) << "an unchanged picture was sent again";
        // Past the comparison's own limit, well inside one refresh.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        c.change();
        host->poll();
        EXPECT_EQ(host->presents(), before + 1) << "the change waits for a later refresh";
    }
}

// The delay loop's passes run ahead of the clock; the picture they made is
// shown at their deadline, not when they happened to run.
TEST_F(WindowHostPresents, APictureMadeByThePassesIsShownAtTheirDeadline) {
    using namespace platform;
    for (int colour : {2, 5, 6}) {
        SCOPED_TRACE(colour);
        settle();
        host->poll();
        settle();
        const uint64_t before = host->presents();
        for (int i = 0; i < 8; ++i) host->pace(100);
        const int64_t deadline = host->paceDeadline();
        fillBox(50, 50, 150, 150, colour);
        host->poll();
        ASSERT_EQ(host->presents(), before + 1);
        EXPECT_GE(host->lastPresentAt(), deadline);
    }
}

// A picture held back, for its refresh slot or because the one before it was
// compared a moment ago, while the passes are about to sleep past its time:
// it is shown during their sleep (at its slot), not at the first poll point
// after it.
TEST_F(WindowHostPresents, APictureHeldBackIsShownWithinThePassesSleep) {
    using namespace platform;
    int colour = 1;
    struct Case {
        const char* what;
        std::function<void()> before;  // what makes the next change wait
        int64_t sleep;                 // the passes' length after the change
        bool slot;                     // the change waits for the next refresh
    };
    const Case cases[] = {
        // Shown just before: the next picture waits for the next refresh.
        {"its refresh slot", [&] { fillBox(200, 200, 210, 210, colour++ % 15 + 1); }, 40000, true},
        // Compared and found unchanged just before: the next comparison waits.
        {"its comparison", [] { fillBox(400, 300, 500, 390, 0); }, 5000, false},
    };
    std::vector<std::string> untold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A moment's stall on a busy machine ends the hold before the passes
        // start; such a try says nothing and is made again.
        bool held = false;
        for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            settle();
            host->poll();
            settle();
            c.before();
            host->poll();
            const uint64_t before = host->presents();
            const int64_t shown = host->lastPresentAt();
            fillBox(50, 50, 150, 150, colour++ % 15 + 1);
            host->poll();
            if (host->presents() != before) continue;
            held = true;
            host->pace(c.sleep);
            EXPECT_EQ(host->presents(), before + 1) << "it waited for a poll point after the sleep";
            if (c.slot) {
                EXPECT_GE(host->lastPresentAt(), shown + host->refreshInterval()) << "shown before its slot";
            }
        }
        if (!held) untold.push_back(c.what);
    }
    if (!untold.empty()) GTEST_SKIP() << "never held back for " << untold.front() << ": the machine was too busy to tell";
}

// A wait for a long tone still ends at once for the window system: here the
// desktop closes the window while the game waits.
TEST_F(WindowHostInProcess, AWaitThroughALongToneWakesForTheWindowSystem) {
    const int64_t start = host->now();
    host->scheduleTone(440, start, start + 20000000);
    std::thread desktop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    bool closed = false;
    try {
        while (host->now() < start + 20000000) host->sleepUntil(std::min(start + 20000000, host->now() + 1000));
    } catch (const platform::ProgramEnd& end) {
        closed = end.reason == platform::ProgramEnd::WindowClosed;
    }
    desktop.join();
    EXPECT_TRUE(closed);
    EXPECT_LT(host->now() - start, 10000000) << "the wait did not wake for the close";
}

namespace {

SDL_Event keyAt(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event padButton(SDL_GameControllerButton button, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event padAxis(SDL_GameControllerAxis axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

const std::string CURSOR_LEFT("\0K", 2), CURSOR_RIGHT("\0M", 2), CURSOR_UP("\0H", 2), CURSOR_DOWN("\0P", 2);

}  // namespace

// Keys are found by their place on the keyboard, whatever the layout prints on
// them; the controller gives the same machine keys. With the play keys off (as
// on every menu and in the name entry) they arrive through inkey; with every
// event held they are taken by their event.
TEST_F(WindowHostInProcess, BoundKeysAndControllerInputsArriveAsTheMachinesKeys) {
    platform::Settings settings;
    std::string error;
    // A player who turns on the key at the place of US "S", and moves with Q and D.
    for (const auto& [name, value] : {std::pair{"F5", "S"}, {"LEFT", "Left, Q"}, {"RIGHT", "D"}})
        ASSERT_TRUE(platform::applySetting(settings, "keys", name, value, platform::SettingSource::Option, 0, error))
            << error;
    ASSERT_TRUE(platform::applySetting(settings, "controller", "HELP", "y", platform::SettingSource::Option, 0, error));
    start(settings);
    const std::vector<KeyCase> cases = {
        // On a French layout the key at US "Q" prints "a", and types it: the binding wins, the text goes.
        {"a bound letter key by its place", {keyAt(SDL_SCANCODE_Q, SDLK_a), typed("a")}, {CURSOR_LEFT},
         platform::KEY_LEFT},
        {"another bound place", {keyAt(SDL_SCANCODE_D, SDLK_d), typed("d")}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"a cursor key no longer bound", {keyAt(SDL_SCANCODE_RIGHT, SDLK_RIGHT)}, {}, 0},
        {"turn on a letter key", {keyAt(SDL_SCANCODE_S, SDLK_s), typed("s")}, {}, platform::KEY_F5},
        {"an unbound letter still types", {keyAt(SDL_SCANCODE_W, SDLK_z), typed("z")}, {"z"}, 0},
        {"a cursor key named with the letter", {keyAt(SDL_SCANCODE_LEFT, SDLK_LEFT)}, {CURSOR_LEFT}, platform::KEY_LEFT},
        {"the second Return key", {keyAt(SDL_SCANCODE_RETURN2, SDLK_RETURN2)}, {"\r"}, 0},
        {"d-pad left", {padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, {CURSOR_LEFT}, platform::KEY_LEFT},
        {"d-pad right", {padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"d-pad down", {padButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN)}, {CURSOR_DOWN}, platform::KEY_DOWN},
        {"d-pad up", {padButton(SDL_CONTROLLER_BUTTON_DPAD_UP)}, {CURSOR_UP}, platform::KEY_UP},
        {"A is f.5", {padButton(SDL_CONTROLLER_BUTTON_A)}, {}, platform::KEY_F5},
        {"Start is RETURN", {padButton(SDL_CONTROLLER_BUTTON_START)}, {"\r"}, 0},
        {"Back is ESC", {padButton(SDL_CONTROLLER_BUTTON_BACK)}, {"\x1b"}, 0},
        {"Guide is STOP", {padButton(SDL_CONTROLLER_BUTTON_GUIDE)}, {}, platform::KEY_STOP},
        {"a button bound in the settings", {padButton(SDL_CONTROLLER_BUTTON_Y)}, {}, platform::KEY_HELP},
        {"an unbound button", {padButton(SDL_CONTROLLER_BUTTON_X)}, {}, 0},
        {"a release presses nothing", {padButton(SDL_CONTROLLER_BUTTON_START, false)}, {}, 0},
        {"stick left, past half way", {padAxis(SDL_CONTROLLER_AXIS_LEFTX, -20000)}, {CURSOR_LEFT},
         platform::KEY_LEFT},
        {"stick right", {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000)}, {CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"stick down", {padAxis(SDL_CONTROLLER_AXIS_LEFTY, 25000)}, {CURSOR_DOWN}, platform::KEY_DOWN},
        // Pressed beyond half way, released below a quarter: a stick wobbling in between presses once.
        {"a stick wobbling past the threshold presses once",
         {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 12000),
          padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0),
          padAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0)},
         {CURSOR_RIGHT, CURSOR_RIGHT}, platform::KEY_RIGHT},
        {"a stick resting a little off centre", {padAxis(SDL_CONTROLLER_AXIS_LEFTY, 9000)}, {}, 0},
    };
    // Between the two deliveries the sticks go back to the middle.
    for (const KeyCase& c : cases)
        expectArrival(c, {padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0), padAxis(SDL_CONTROLLER_AXIS_LEFTY, 0)});
    platform::resetEvents();
    drainKeys();
}

// A direction held on the controller repeats as a held key does; letting go stops it.
TEST_F(WindowHostInProcess, AHeldControllerDirectionRepeats) {
    platform::resetEvents();
    deliver({padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)});
    host->sleepUntil(host->now() + 100000);
    EXPECT_EQ(platform::keyBufferCount(), 1) << "no repeat before the delay";
    host->sleepUntil(host->now() + platform::WindowInput::REPEAT_DELAY + 150000);
    const int held = platform::keyBufferCount();
    EXPECT_GE(held, 2);
    deliver({padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false)});
    host->sleepUntil(host->now() + 200000);
    EXPECT_EQ(platform::keyBufferCount(), held);
    for (const std::string& key : drainKeys()) EXPECT_EQ(key, CURSOR_RIGHT);
}

// A controller plugged in while the game runs is opened and then works; pulled
// out, it is closed.
TEST_F(WindowHostInProcess, AControllerPluggedInWhileRunningIsTaken) {
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    for (int i = 0; i < 100 && host->controllerCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    ASSERT_EQ(host->controllerCount(), 1);

    platform::resetEvents();
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    for (int i = 0; i < 100 && platform::keyBufferCount() == 0; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(drainKeys(), std::vector<std::string>{"\r"});

    SDL_JoystickDetachVirtual(device);
    for (int i = 0; i < 100 && host->controllerCount() == 1; ++i) host->sleepUntil(host->now() + 5000);
    EXPECT_EQ(host->controllerCount(), 0);
}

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
    ASSERT_TRUE(makeRunFolder(dir));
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
    fs::remove_all(dir);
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
        ASSERT_TRUE(makeRunFolder(dir));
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
        fs::remove_all(dir);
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

// M mutes and unmutes, - and = step the volume by ten between 0 and 100; the
// keys type nothing and the sound's loudness changes at once.
TEST_F(WindowHostInProcess, VolumeAndMuteKeysChangeTheLoudnessOnly) {
    platform::Settings settings;
    settings.volume = 80;
    start(settings);
    platform::resetEvents();
    EXPECT_EQ(host->volume(), 80);
    EXPECT_FALSE(host->muted());
    deliver({keyAt(SDL_SCANCODE_M, SDLK_m), typed("m")});
    EXPECT_TRUE(host->muted());
    deliver({keyAt(SDL_SCANCODE_M, SDLK_m), typed("m")});
    EXPECT_FALSE(host->muted());
    deliver({keyAt(SDL_SCANCODE_MINUS, SDLK_MINUS), typed("-")});
    EXPECT_EQ(host->volume(), 70);
    for (int i = 0; i < 5; ++i) deliver({keyAt(SDL_SCANCODE_EQUALS, SDLK_EQUALS), typed("=")});
    EXPECT_EQ(host->volume(), 100);
    for (int i = 0; i < 12; ++i) deliver({keyAt(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS), typed("-")});
    EXPECT_EQ(host->volume(), 0);
    EXPECT_EQ(platform::keyBufferCount(), 0);
}

// A volume change between buffers changes how loud the samples are and
// nothing else: the same samples sound, with the same sign, at the same times.
TEST(ToneSynth, AVolumeChangeTakesEffectAtOnceWithoutMovingAnyTone) {
    ToneSynth steady(RATE, 4000), changed(RATE, 4000);
    for (ToneSynth* s : {&steady, &changed}) {
        s->schedule(700, 5000, 40000);
        s->schedule(0, 40000, 50000);
        s->schedule(300, 50000, 90000);
    }
    std::vector<int16_t> a(RATE / 10), b(RATE / 10);
    const int16_t levels[] = {4000, 1000, 0, 2500};
    for (std::size_t at = 0, n = 0; at < a.size(); at += BUFFER, ++n) {
        const int count = static_cast<int>(std::min<std::size_t>(BUFFER, a.size() - at));
        changed.setAmplitude(levels[n % 4]);
        steady.render(a.data() + at, count, at * 1e6 / RATE);
        changed.render(b.data() + at, count, at * 1e6 / RATE);
        for (int k = 0; k < count; ++k) {
            const int16_t want = a[at + k] == 0 ? 0 : static_cast<int16_t>(a[at + k] > 0 ? levels[n % 4] : -levels[n % 4]);
            ASSERT_EQ(b[at + k], want) << "sample " << at + k;
        }
    }
    EXPECT_EQ(changed.queued(), 0u) << "silenced tones still end when they should";
}

// The first run in a window on the data folder leaves the settings file there,
// commented, with the defaults; later runs never rewrite it. A scripted run
// (a test, a demo) writes none.
TEST(WindowHost, TheFirstRunWritesTheDefaultSettingsFileAndLaterRunsKeepIt) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    fs::path dir;
    ASSERT_TRUE(makeRunFolder(dir));
    const fs::path file = dir / "data" / platform::SETTINGS_FILE_NAME;
    // Runs the program in a window, unscripted, until the settings file is there
    // and a moment more; then closes it as the desktop would (SIGTERM is a quit).
    auto runOnce = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            setenv("DISPLAY", display.name().c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            execl(PUFFY_WORLD_EXE, PUFFY_WORLD_EXE, "--data-dir", "data", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGTERM);
        return waitFor(pid, 30);
    };
    EXPECT_EQ(runOnce(), 0);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readBytes(file), platform::defaultSettingsText());

    std::ofstream(file) << "[display]\nscale = 1\n";
    EXPECT_EQ(runOnce(), 0);
    EXPECT_EQ(readBytes(file), "[display]\nscale = 1\n");
    fs::remove_all(dir);
}

// The name entry with nothing but a controller: the d-pad and the stick move
// the mark, Start adds the letter under it, Back ends the entry.
TEST_F(WindowHostInProcess, TheNameEntryWorksWithTheControllerAlone) {
    game::state.newRank = 1;
    game::state.score = 3000;
    game::state.bestLevel[1] = 5;
    std::atomic<bool> returned{false};
    bool neededClose = false;
    std::thread player([&] {
        // Each after the entry has had time to open (it empties the key buffer first) and to sound the last key.
        const SDL_Event presses[] = {
            padButton(SDL_CONTROLLER_BUTTON_START),  // adds "Ａ"
            padAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000), padAxis(SDL_CONTROLLER_AXIS_LEFTX, 0),  // the mark to "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), padButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false),  // to "Ｃ"
            padButton(SDL_CONTROLLER_BUTTON_START),  // adds "Ｃ"
            padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), padButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),  // to "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_START),  // adds "Ｂ"
            padButton(SDL_CONTROLLER_BUTTON_BACK),   // ends the entry
        };
        for (SDL_Event e : presses) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            SDL_PushEvent(&e);
        }
        neededClose = closeUnlessReturned(returned);
    });
    try {
        game::enterName();
    } catch (const platform::ProgramEnd&) {
    }
    returned = true;
    player.join();
    EXPECT_FALSE(neededClose) << "Back did not end the entry";
    EXPECT_EQ(game::state.bestName[1], platform::sj("ＡＣＢ"));
}

namespace {

// Key presses through the X server's test extension, as a player's keys
// arrive; empty when the library is not installed.
struct XTestKeyboard {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    unsigned long (*stringToKeysym)(const char*) = nullptr;
    unsigned char (*keysymToKeycode)(void*, unsigned long) = nullptr;
    int (*sync)(void*, int) = nullptr;
    int (*fakeKey)(void*, unsigned, int, unsigned long) = nullptr;
    int (*fakeMotion)(void*, int, int, int, unsigned long) = nullptr;

    explicit XTestKeyboard(const std::string& name) {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(x11, "XCloseDisplay"));
        stringToKeysym = reinterpret_cast<decltype(stringToKeysym)>(dlsym(x11, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
        fakeKey = reinterpret_cast<decltype(fakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
        fakeMotion = reinterpret_cast<decltype(fakeMotion)>(dlsym(xtst, "XTestFakeMotionEvent"));
        if (openDisplay && closeDisplay && stringToKeysym && keysymToKeycode && sync && fakeKey && fakeMotion)
            display = openDisplay(name.c_str());
    }
    ~XTestKeyboard() {
        if (display) closeDisplay(display);
    }
    // Without a window manager the keys go to the window under the pointer.
    void pointAt(int x, int y) {
        fakeMotion(display, -1, x, y, 0);
        sync(display, 0);
    }
    void press(const char* key) {
        const unsigned code = keysymToKeycode(display, stringToKeysym(key));
        fakeKey(display, code, 1, 0);
        fakeKey(display, code, 0, 0);
        sync(display, 0);
    }
};

}  // namespace

// The delay loop's passes sleep on the window system's connection: a key that
// arrives during such a sleep is taken then, not only at a later poll point,
// and the sleep still lasts to its deadline.
TEST_F(WindowHostInProcess, AKeyArrivingWhileThePassesSleepIsTakenAtOnce) {
    XTestKeyboard keyboard(display_->name());
    if (!keyboard.display) GTEST_SKIP() << "no X test extension library (libxtst6)";
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(host->window(), &x, &y);
    SDL_GetWindowSize(host->window(), &w, &h);
    keyboard.pointAt(x + w / 2, y + h / 2);
    host->sleepUntil(host->now() + 50000);  // the window system's own events of the move
    platform::resetEvents();
    drainKeys();

    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        keyboard.press("Left");
    });
    // Passes 1.5 s ahead of the clock: one long sleep, with the key in the middle of it.
    const int64_t start = host->now();
    host->pace(1500000);
    player.join();
    // The passes keep their average: a deadline up to 20 ms behind (the key reads just
    // before) is carried on, not restarted from now, so the sleep may end that much sooner;
    // one cut short by the key would end about 1.4 s early.
    EXPECT_GE(host->now(), start + 1500000 - 20000) << "the sleep ended before its deadline";
    EXPECT_EQ(platform::keyBufferCount(), 1) << "the key waited for a poll point";
    EXPECT_EQ(drainKeys(), std::vector<std::string>{std::string("\0K", 2)});
}
