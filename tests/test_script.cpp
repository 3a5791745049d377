// SPDX-License-Identifier: GPL-3.0-or-later
// Scripts: parsing, when their commands run on the virtual clock, and the
// screenshot, text dump and sound file they produce.
#include <png.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/run.h"
#include "platform/hosts/screen_files.h"
#include "platform/hosts/script.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "platform/machine.h"

namespace {

using namespace platform;

// Turns script text into commands for the tests below. EXPECT does not stop the test, so on a
// parse error the message is recorded and whatever commands were read so far still come back.
std::vector<ScriptCommand> parsed(const std::string& text) {
    std::vector<ScriptCommand> commands;
    std::string error;
    EXPECT_TRUE(parseScript(text, commands, error)) << error;
    return commands;
}

TEST(ParseScript, ReadsEachKindOfCommand) {
    auto c =
        parsed("# a comment\n\nwait 1.5\r\npress RETURN LEFT x\n  shot out/a b.png  \ntext t.txt\n   # indented\n");
    // An ASSERT, because the checks after it index c[0] to c[3].
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Wait);
    EXPECT_EQ(c[0].micros, 1500000);
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].kind, ScriptCommand::Press);
    ASSERT_EQ(c[1].keys.size(), 3u);
    EXPECT_EQ(c[1].keys[0].text, "\r");
    EXPECT_EQ(c[1].keys[1].eventNumber, KEY_LEFT);
    EXPECT_EQ(c[1].keys[2].text, "x");
    EXPECT_EQ(c[2].kind, ScriptCommand::Shot);
    EXPECT_EQ(c[2].path, "out/a b.png");
    EXPECT_EQ(c[3].kind, ScriptCommand::Text);
    EXPECT_EQ(c[3].path, "t.txt");
    EXPECT_EQ(c[3].line, 6);
}

// Seconds such as 0.1 have no exact binary form, so the results are compared as integers.
// "0.0000010" is accepted because its seventh decimal is zero; "0.0000001", in the next test, is
// refused since it is less than a microsecond.
TEST(ParseScript, WaitsAreExactWholeMicroseconds) {
    const struct {
        const char* seconds;
        int64_t micros;
    } cases[] = {
        {"0", 0},        {"1", 1000000},        {"0.1", 100000},  {"0.3", 300000},        {".5", 500000},
        {"3.", 3000000}, {"1.000001", 1000001}, {"0.0000010", 1}, {"86400", 86400000000}, {"12.345678", 12345678}};
    for (const auto& c : cases) {
        auto commands = parsed(std::string("wait ") + c.seconds);
        ASSERT_EQ(commands.size(), 1u) << c.seconds;
        EXPECT_EQ(commands[0].micros, c.micros) << c.seconds;
    }
}

TEST(ParseScript, ErrorsNameTheLine) {
    const struct {
        const char* script;
        const char* expected;  // start of the message
        const char* detail;
    } cases[] = {
        {"wait 1\njump 3\n", "line 2:", "jump"},
        {"wait 1\n\npress RETURN ENTER\n", "line 3:", "ENTER"},
        {"press\n", "line 1:", "press"},
        {"# x\nwait\n", "line 2:", "wait"},
        {"wait -1\n", "line 1:", "-1"},
        {"wait 1e3\n", "line 1:", "1e3"},
        {"wait 0.0000001\n", "line 1:", "0.0000001"},
        {"wait 1.2.3\n", "line 1:", "1.2.3"},
        {"wait 1 2\n", "line 1:", "1 2"},
        {"shot\n", "line 1:", "shot"},
        {"WAIT 1\n", "line 1:", "WAIT"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(parseScript(c.script, commands, error)) << c.script;
        // Searching backwards from position 0 can match only at the very start, so the message
        // must begin with the line number.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_NE(error.find(c.detail), std::string::npos) << error;
    }
}

// Each test gives the fixture's host a script, then polls the machine as a program would; the
// polls are what carry the virtual clock to the commands.
class ScriptRunTest : public MachineFixture {
protected:
    void run(const std::string& script) { host.setScript(parsed(script)); }

    // Reads keys until one arrives; the clock at that moment.
    int64_t clockAtFirstKey(std::string& key) {
        key.clear();
        // The bound ends the loop when no key comes; the caller then sees an empty key instead of
        // a test that hangs.
        for (int i = 0; i < 100000 && key.empty(); ++i) key = inkey();
        return host.now();
    }
};

// The three scripts reach 0.3 s in different steps and must all press at exactly 300000
// microseconds, which would fail if the waits were added with rounding errors. The closing "wait
// 10" keeps the script from running out, which would end the program.
TEST_F(ScriptRunTest, CommandRunsAtTheFirstPollAtTheSumOfTheWaits) {
    const char* scripts[] = {"wait 0.3\npress a\nwait 10", "wait 0.1\nwait 0.1\nwait 0.1\npress a\nwait 10",
                             "wait 0.25\nwait 0.05\npress a\nwait 10"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        resetMachine();
        // Times are taken relative to this moment, so the check does not depend on where the clock
        // stands after the reset.
        int64_t start = host.now();
        run(script);
        std::string key;
        EXPECT_EQ(clockAtFirstKey(key) - start, 300000);
        EXPECT_EQ(key, "a");
    }
}

// One poll carries out both press lines: after "a" is read, "b" and "c" are already in the buffer,
// in script order.
TEST_F(ScriptRunTest, CommandsWithoutAWaitBetweenThemRunTogetherInOrder) {
    run("wait 0.01\npress a b\npress c\nwait 1");
    std::string key;
    clockAtFirstKey(key);
    EXPECT_EQ(key, "a");
    EXPECT_EQ(keyBufferCount(), 2);
    EXPECT_EQ(inkey(), "b");
    EXPECT_EQ(inkey(), "c");
}

// LEFT has a handler that is switched on, so it runs the handler and leaves nothing in the key
// buffer. RIGHT has none and is read as a key.
TEST_F(ScriptRunTest, APressGoesWhereARealPressWould) {
    static int runs;
    // A static keeps its value when the test is repeated in one process, so it is cleared here.
    runs = 0;
    onKey(KEY_LEFT, [] { ++runs; });
    keyOn(KEY_LEFT);
    run("press LEFT RIGHT\nwait 1");
    pollEvents();
    pollEvents();
    EXPECT_EQ(runs, 1);
    // The length is given because the key string starts with a zero byte, at which a plain C
    // string would end.
    EXPECT_EQ(inkey(), std::string("\0M", 2));
}

TEST_F(ScriptRunTest, ProgramEndsWhenTheScriptRunsOut) {
    run("wait 0.5");
    try {
        // Twice as long as the script: reaching the end of this loop is the failure.
        for (int i = 0; i < 10000; ++i) idlePass();
        ADD_FAILURE() << "the program ran on after the script";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.reason, ProgramEnd::ScriptDone);
        // The end comes exactly when the last wait is over, with no extra pass added to the clock.
        EXPECT_EQ(host.now(), 500000);
    }
}

// The early text is due at 0.1 s and the program ends at 0.2 s, while the next commands are due at
// 5.1 s. finishScript then writes the late shot and text at once: the waits do not move the clock
// and the press puts no key in the buffer.
TEST_F(ScriptRunTest, AfterTheProgramEndsOnlyTheRemainingShotsAndTextsAreCarriedOut) {
    run("wait 0.1\ntext early.txt\nwait 5\npress x\nshot late.png\nwait 9\ntext late.txt");
    host.endAt(200000);
    bool ended = runToEnd([] {
        for (;;) idlePass();
    });
    ASSERT_TRUE(ended);
    EXPECT_TRUE(std::filesystem::exists(dir / "early.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
    int64_t endedAt = host.now();
    host.finishScript();
    EXPECT_TRUE(std::filesystem::exists(dir / "late.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "late.txt"));
    EXPECT_EQ(keyBufferCount(), 0);
    EXPECT_EQ(host.now(), endedAt);
}

TEST_F(ScriptRunTest, ShotIsTheComposedScreenAsRgbPng) {
    setPalette(3, 0xF80);
    fillBox(10, 20, 49, 29, 3);
    locate(5, 10);
    printText("A");
    writeScreenshotPng("s.png");
    // Nothing is drawn between the shot and this composition, so both must show the same picture.
    std::vector<uint32_t> frame;
    composeFrame(frame);

    png_image image;
    // libpng's simplified reader needs the structure zeroed and its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "s.png").string().c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 400u);
    // The stored format must be checked before the next assignment: libpng converts to whatever
    // format is asked for, which would hide a grey image or an alpha channel.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLOR, PNG_FORMAT_FLAG_COLOR);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Differences are counted so that a wrong picture gives one failure, not one for every dot.
    size_t differing = 0;
    for (int i = 0; i < PAGE_DOTS; ++i) {
        uint32_t c = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
        if (c != frame[i]) ++differing;
    }
    EXPECT_EQ(differing, 0u);
    // 12-bit F80 scaled to full bytes.
    EXPECT_EQ(frame[25 * SCREEN_WIDTH + 30], 0xFF8800u);
}

TEST_F(ScriptRunTest, TextDumpIsTheTextLayerInUtf8) {
    // Rows and columns count from 1: (2, 3) leaves one empty row and two leading spaces, and (24,
    // 79) puts 78 spaces before the "z".
    locate(2, 3);
    printText(sj("ＰＵＦＦＹ score ｱ   "));
    locate(24, 79);
    printText("z");
    writeTextDump("t.txt");
    // 25 rows, each decoded, empty cells as spaces, trailing spaces dropped.
    std::string expected = "\n  ＰＵＦＦＹ score ｱ\n";
    // These 21 empty rows, with the two before them and the two after, make the 25 line ends of a
    // full screen.
    for (int row = 3; row <= 23; ++row) expected += "\n";
    expected += std::string(78, ' ') + "z\n\n";
    EXPECT_EQ(readFile("t.txt"), expected);
}

TEST_F(ScriptRunTest, ShotIntoAMissingFolderStopsTheProgramNamingIt) {
    try {
        writeScreenshotPng("nowhere/s.png");
        FAIL();
    } catch (const ProgramError& e) {
        EXPECT_NE(e.message.find("nowhere/s.png"), std::string::npos) << e.message;
    }
}

// The WAV's samples after its 44-byte header, with the header checked.
std::vector<int16_t> wavSamples(const std::string& bytes) {
    // WAV numbers are little-endian. Each byte goes through uint8_t first, since a char of 0x80 or
    // more may be negative and would spread its sign over the higher bits.
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_GE(bytes.size(), 44u);
    // The EXPECT above does not stop the function, and the header checks below would read past the
    // end of a shorter file.
    if (bytes.size() < 44) return {};
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own eight bytes, the tag and the size field.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 1u);  // mono
    EXPECT_EQ(u32(24), 48000u);
    // Bytes per second: 48000 samples of two bytes on one channel.
    EXPECT_EQ(u32(28), 96000u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), bytes.size() - 44);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// A stretch of neighbouring samples that are all zero (silence) or all non-zero (a tone).
struct SampleRun {
    bool sounding;
    size_t length;
    int signChanges;
};

// Splits the samples wherever silence and sound change places. This relies on a tone having no
// sample of exactly zero, which would cut it in two.
std::vector<SampleRun> runsOf(const std::vector<int16_t>& samples) {
    std::vector<SampleRun> runs;
    for (size_t i = 0; i < samples.size(); ++i) {
        bool s = samples[i] != 0;
        if (runs.empty() || runs.back().sounding != s) runs.push_back(SampleRun{s, 0, 0});
        SampleRun& r = runs.back();
        // The length test keeps the first sample of a run from being compared with the silence
        // before it, and keeps i - 1 from going below zero.
        if (r.length > 0 && s && (samples[i] > 0) != (samples[i - 1] > 0)) ++r.signChanges;
        ++r.length;
    }
    return runs;
}

// At tempo 120 an eighth note lasts 250 ms, or 12000 samples; staccato sounds three quarters of
// it, 9000, and rests for 3000. Four notes give eight runs, the last being the silence after the
// final note.
TEST_F(ScriptRunTest, WavHoldsTheTonesOnTheVirtualTimeline) {
    playMml("MFO1L8T120MS");
    playMml("CGCG");
    host.writeWav((dir / "a.wav").string());
    std::vector<int16_t> samples = wavSamples(readFile("a.wav"));
    EXPECT_EQ(samples.size(), 48000u);  // one second
    std::vector<SampleRun> runs = runsOf(samples);
    ASSERT_EQ(runs.size(), 8u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].sounding, i % 2 == 0);
        EXPECT_EQ(runs[i].length, i % 2 == 0 ? 9000u : 3000u);  // 187.5 ms and 62.5 ms
    }
    // Two sign changes per period: 131 Hz and 196 Hz over 0.1875 s.
    EXPECT_NEAR(runs[0].signChanges, 2 * 131 * 0.1875, 1.0);
    // The expected count is 73.5, and 49.1 for the lower note, so the tolerance of one covers a
    // period cut off at the note's edge.
    EXPECT_NEAR(runs[2].signChanges, 2 * 196 * 0.1875, 1.0);
}

TEST_F(ScriptRunTest, WavStopsWhereTheRunStopped) {
    // The script runs out half-way into the first note: the rest never sounded,
    // whether the program was waiting for it or had queued more behind it.
    for (const char* music : {"MFT60L1MLC", "MBT60L2MLCDE"}) {
        SCOPED_TRACE(music);
        resetMachine();
        HeadlessHost fresh("2026-12-21");
        setHost(&fresh);
        fresh.setScript(parsed("wait 0.5"));
        ASSERT_TRUE(runToEnd([music] {
            playMml(music);
            for (;;) idlePass();
        }));
        // Half a second at 48000 samples a second gives the 24000 expected below, in one run
        // because the note is still sounding at the cut.
        fresh.writeWav((dir / "cut.wav").string());
        setHost(&host);
        std::vector<int16_t> samples = wavSamples(readFile("cut.wav"));
        EXPECT_EQ(samples.size(), 24000u);
        std::vector<SampleRun> runs = runsOf(samples);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0].sounding);
    }
}

TEST_F(ScriptRunTest, RunTooLongForAWavFileIsAnErrorNotABrokenFile) {
    // A WAV counts its bytes in 32 bits: 13 hours of 48 kHz samples do not fit.
    const int64_t thirteenHours = int64_t{13} * 3600 * 1000000;
    // Thirteen hours take 46800 * 48000 * 2 = 4492800000 bytes, above the 32-bit limit of
    // 4294967295. A single tone and one step of the clock get there without playing anything.
    host.scheduleTone(440, 0, thirteenHours);
    host.pace(thirteenHours);
    try {
        host.writeWav((dir / "long.wav").string());
        ADD_FAILURE() << "no error";
    } catch (const ProgramError& e) {
        EXPECT_NE(e.message.find("long.wav"), std::string::npos) << e.message;
    }
    // The failed write must leave no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "long.wav"));
}

TEST_F(ScriptRunTest, WavWrittenWhileTheRunGoesIsTheWavOfAllItsTones) {
    // The same run written as it goes and written at the end from every tone
    // kept: the bytes agree, however the run ends.
    const struct {
        const char* what;
        const char* script;
        std::function<void()> program;
    } cases[] = {
        {"tunes, then a long silence", "wait 30",
         [] {
             playMml("MFO1L8T120MS");
             playMml("CGCG");
             sound(2000, 0.3f);
             playMml("L4G");
             for (;;) idlePass();
         }},
        {"the run ends inside a tone", "wait 0.5", [] { playMml("MFT60L1MLC"); }},
        {"tones queued ahead, cut by the end", "wait 0.5",
         [] {
             playMml("MBT60L2MLCDE");
             for (;;) idlePass();
         }},
        {"many short tones and gaps", "wait 20",
         [] {
             // Every third tone has length zero, the others half a tick or a whole one, with
             // pitches from 100 to 2193 Hz and pauses of 0 to 49 idle passes between them. All of
             // it fits well within the script's 20 s.
             for (int i = 0; i < 300; ++i) {
                 sound(float(100 + 7 * i), float(i % 3) * 0.5f);
                 for (int j = 0; j < i % 50; ++j) idlePass();
             }
             for (;;) idlePass();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetMachine();
        HeadlessHost fresh("2026-12-21");
        setHost(&fresh);
        // Streaming begins before the program runs, so the file holds its tones from the first
        // one. This host also keeps its tones, which writeWav needs later for the comparison.
        fresh.streamWav((dir / "streamed.wav").string());
        fresh.setScript(parsed(c.script));
        ASSERT_TRUE(runToEnd(c.program));
        fresh.finishWav();
        fresh.writeWav((dir / "whole.wav").string());
        setHost(&host);
        const std::string streamed = readFile("streamed.wav");
        // Checks the header too, and rules out two empty files passing as equal.
        EXPECT_FALSE(wavSamples(streamed).empty());
        // A plain comparison, so that a failure prints the size and not the whole contents of both
        // files.
        EXPECT_TRUE(streamed == readFile("whole.wav")) << streamed.size() << " bytes streamed";
    }
}

TEST_F(ScriptRunTest, WavIsOnDiskBeforeTheRunEndsAndGoneAfterAnError) {
    HeadlessHost fresh("2026-12-21");
    setHost(&fresh);
    fresh.keepTones(false);
    const std::string path = (dir / "live.wav").string();
    fresh.streamWav(path);
    // Ten seconds of tones: most of their samples reach the file while the run goes.
    for (int i = 0; i < 100; ++i) sound(440, 1.82f);
    // Nine of the ten seconds must be in the file already; the last one is left as room for
    // samples not yet written out. A length of 1.82 ticks, at about 18.2 a second, is 0.1 s per
    // tone.
    EXPECT_GT(std::filesystem::file_size(path), 44u + 2 * 48000 * 9);
    EXPECT_TRUE(fresh.tones().empty()) << "nothing kept in memory";
    // Drops the recording as a failed run would, which removes the file already on disk.
    fresh.dropWav();
    setHost(&host);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ScriptRunTest, WavOfNothingIsAValidEmptyFile) {
    // No tone and no time passed: the file is the 44-byte header alone, and wavSamples would fail
    // on anything shorter.
    host.writeWav((dir / "e.wav").string());
    EXPECT_TRUE(wavSamples(readFile("e.wav")).empty());
}

}  // namespace

namespace {

using platform::Options;

// Builds an argc and argv as main receives them. The arguments are taken by value because argv
// needs writable strings, and the pointers are collected only after the insertion, which may move
// the strings.
bool parse(std::vector<std::string> args, Options& options, std::string& error) {
    args.insert(args.begin(), "puffy_world");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return platform::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(ParseOptions, ReadsEveryOptionInBothSpellings) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--script", "s.txt", "--audio-out=a.wav", "--date", "2024-02-29", "--data-dir=d",
                       "--scale", "3", "--fullscreen", "--renderer=software", "--timing-log", "t.log"},
                      o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.audioOut, "a.wav");
    EXPECT_EQ(o.date, "2024-02-29");
    EXPECT_EQ(o.dataDir, "d");
    // The window host reads the settings under the overrides.
    platform::Settings settings;
    // Scale and full screen are not read from the options directly: they are overrides, seen only
    // once applied to a set of settings.
    ASSERT_TRUE(platform::applyOverrides(o, settings, error)) << error;
    EXPECT_EQ(settings.scale, 3);
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_EQ(o.renderer, platform::Renderer::Software);
    EXPECT_EQ(o.timingLog, "t.log");
    EXPECT_FALSE(o.help);

    Options window;
    ASSERT_TRUE(parse({}, window, error));
    EXPECT_FALSE(window.headless);
    platform::Settings windowSettings;
    ASSERT_TRUE(platform::applyOverrides(window, windowSettings, error)) << error;
    // With no override the settings keep their own default.
    EXPECT_EQ(windowSettings.scale, 2);
    EXPECT_EQ(window.renderer, platform::Renderer::Auto);
    Options accelerated;
    ASSERT_TRUE(parse({"--renderer", "accelerated"}, accelerated, error)) << error;
    EXPECT_EQ(accelerated.renderer, platform::Renderer::Accelerated);
    Options help;
    ASSERT_TRUE(parse({"--help"}, help, error));
    EXPECT_TRUE(help.help);
}

// Several rows are wrong only in combination: --headless needs a script, and --audio-out is
// refused without --headless. 2023-02-29 fails where the leap day 2024-02-29 passed above, and 0
// and 17 lie just outside the scales allowed.
TEST(ParseOptions, RejectsBadValuesNamingTheOption) {
    const struct {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"--date", "2023-02-29"}, "--date"},
        {{"--date", "2024-13-01"}, "--date"},
        {{"--date", "2024-1-01"}, "--date"},
        {{"--date=2024-04-31"}, "--date"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--scale", "2x"}, "--scale"},
        {{"--script"}, "--script"},
        {{"--data-dir"}, "--data-dir"},
        {{"--headless"}, "--script"},
        {{"--audio-out", "a.wav"}, "--audio-out"},
        {{"--fullscreen=yes"}, "--fullscreen"},
        {{"--renderer", "opengl"}, "--renderer"},
        {{"--renderer"}, "--renderer"},
        {{"--timing-log="}, "--timing-log"},
        {{"--jump"}, "--jump"},
        {{"extra"}, "extra"},
        // An empty value is a missing one, not a quiet "leave it out".
        {{"--headless", "--script", "s.txt", "--audio-out="}, "--audio-out"},
        {{"--script="}, "--script"},
        {{"--data-dir", ""}, "--data-dir"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.named;
        // The name may stand anywhere in the message; for --headless alone it is the absent
        // --script that must be named.
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

}  // namespace
