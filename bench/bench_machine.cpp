// SPDX-License-Identifier: GPL-3.0-or-later
// Costs of the machine operations the game leans on in its loops: key reads
// and poll points, the frame's drawing and probes, flood fills, text output
// and conversion, the composed picture, and a whole frame of play.
//
// Every benchmark runs on a fresh headless machine. A benchmark whose set-up
// did not produce the picture it is meant to work on reports an error instead
// of a figure, so a number always stands for the work it names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "game/game.h"
#include "pictures/pictures.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/shown_screen.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "screens/screens.h"
#include "shared/menu_keys.h"
#include "shared/state.h"

namespace {

using namespace platform;

// The machine as at program start on a virtual clock, for one benchmark run.
struct Machine {
    HeadlessHost host{"2026-12-21"};
    Machine() {
        setHost(&host);
        resetMachine();
        game::clearVariables();
    }
    ~Machine() { setHost(nullptr); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
};

// Runs a benchmark body; an error of the machine layer or an early end of the
// program becomes the benchmark's error instead of ending the whole run.
void guarded(benchmark::State& st, const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramError& error) {
        st.SkipWithError(("program error: " + error.message).c_str());
    } catch (const ProgramEnd&) {
        st.SkipWithError("the program ended");
    }
}

void require(benchmark::State& st, bool ok, const char* what) {
    if (!ok) st.SkipWithError(what);
}

int dot(int page, int x, int y) { return display().pages[page][y * SCREEN_WIDTH + x]; }

// The play window, in which well cell (k, r) has its corner at (200 + 56k, 33.5r).
void setPlayWindow() { setWindow(-203, -1, 800, 400); }

// --- key reads and poll points ------------------------------------------

void BM_InkeyEmpty(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        for (auto _ : st) benchmark::DoNotOptimize(inkey());
        require(st, keyBufferCount() == 0, "keys appeared in the buffer");
    });
}
BENCHMARK(BM_InkeyEmpty);

// What every menu does before it waits: game::flushKeyboard's 200 reads, with
// the STOP key on. Keys typed and a STOP pressed before the first flush must be
// gone and handled after it; every read is a pass of 100 microseconds.
int stopsHandled = 0;
void stopHandler() { ++stopsHandled; }
void BM_FlushKeyboard200(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        stopsHandled = 0;
        onKey(KEY_STOP, stopHandler);
        keyOn(KEY_STOP);
        for (const char* key : {"A", "RETURN", "LEFT", "STOP"}) m.host.pressAt(0, key);
        const int64_t before = m.host.now();
        for (auto _ : st) game::flushKeyboard();
        require(st, keyBufferCount() == 0 && stopsHandled == 1, "the flush left keys or did not handle STOP");
        require(st, m.host.now() - before == static_cast<int64_t>(st.iterations()) * game::FLUSH_READS * 100,
                "the flush did not make 200 reads");
        st.SetItemsProcessed(st.iterations() * game::FLUSH_READS);
    });
}
BENCHMARK(BM_FlushKeyboard200);

void BM_IdlePass(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        int64_t before = m.host.now();
        for (auto _ : st) idlePass();
        require(st, m.host.now() - before == static_cast<int64_t>(st.iterations()) * 100,
                "a pass did not last 100 microseconds of virtual time");
    });
}
BENCHMARK(BM_IdlePass);

// A poll point with nothing due. Afterwards an action falls due and a key is
// pressed: the next poll must run both, so the polls timed were real ones.
void BM_PollEventsIdle(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        bool ran = false;
        m.host.at(m.host.now() + 100, [&] { ran = true; });
        m.host.pressAt(m.host.now() + 100, "A");
        for (auto _ : st) pollEvents();
        require(st, !ran && keyBufferCount() == 0, "an action ran before its time");
        m.host.pace(100);
        pollEvents();
        require(st, ran && keyBufferCount() == 1, "the poll did not run what was due");
    });
}
BENCHMARK(BM_PollEventsIdle);

int timerTicks = 0;
void countTick() { ++timerTicks; }

// The timer counting, as during play: every poll checks whether a second has
// passed. None has while the clock stands; one second later exactly one tick runs.
void BM_PollEventsTimerOn(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        timerTicks = 0;
        onTimer(1, countTick);
        timerOn();
        for (auto _ : st) pollEvents();
        require(st, timerTicks == 0, "the timer ticked with the clock standing");
        m.host.pace(1000000);
        pollEvents();
        pollEvents();
        require(st, timerTicks == 1, "the timer did not tick once a second had passed");
    });
}
BENCHMARK(BM_PollEventsTimerOn);

// The busy wait of a frame: passes with the timer on and the play keys held.
void BM_IdlePassTimerAndKeysHeld(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        for (int key : {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5}) {
            onKey(key, [] {});
            keyStop(key);
        }
        timerTicks = 0;
        onTimer(1, countTick);
        timerOn();
        for (auto _ : st) idlePass();
        // One tick per 10,000 passes of 100 microseconds.
        require(st, timerTicks == static_cast<int>(st.iterations() / 10000), "the timer did not keep time");
    });
}
BENCHMARK(BM_IdlePassTimerAndKeysHeld);

// --- the frame's drawing and probes -------------------------------------

// A 33 x 31 piece-sized sprite with a pattern, captured from page 0.
Sprite pieceSprite() {
    for (int y = 0; y < 31; ++y) drawLine(0, static_cast<float>(y), 32, static_cast<float>(y), 1 + y % 15);
    Sprite s = getSprite(0, 0, 32, 30);
    clearScreen();
    return s;
}

void BM_PutSprite33x31(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        Sprite sprite = pieceSprite();
        setPlayWindow();
        int k = 0;
        for (auto _ : st) {
            // Walk the well's cells as a falling pair does.
            putSprite(200 + 56.0f * (k % 6), 33.5f * (k % 12), sprite);
            ++k;
        }
        require(st, dot(0, mapX(200), mapY(0)) == 1 && dot(0, mapX(200) + 32, mapY(0) + 30) == 1 + 30 % 15,
                "the sprite was not put");
    });
}
BENCHMARK(BM_PutSprite33x31);

void BM_GetSprite33x31(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        Sprite source = pieceSprite();
        putSprite(100, 100, source);
        Sprite s;
        for (auto _ : st) {
            s = getSprite(100, 100, 132, 130);
            benchmark::DoNotOptimize(s.dots.data());
        }
        require(st, s.dots == source.dots, "the captured sprite differs from the picture");
    });
}
BENCHMARK(BM_GetSprite33x31);

// The landing and move probes: one dot in the play window.
void BM_PointColour(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        setPlayWindow();
        fillBox(200, 0, 536, 400, 9);
        int k = 0, sum = 0;
        for (auto _ : st) {
            sum += pointColour(225 + 56.0f * (k % 6), 45 + 33.5f * (k % 11));
            ++k;
        }
        require(st, sum == 9 * k, "the probes did not read the well");
    });
}
BENCHMARK(BM_PointColour);

// Arg: 0 = corner to corner across the screen, 1 = a 10-dot stroke as in the pictures.
void BM_DrawLine(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        const bool longLine = st.range(0) == 0;
        const float x2 = longLine ? 639 : 108, y2 = longLine ? 399 : 104;
        const float x1 = longLine ? 0 : 100, y1 = longLine ? 0 : 100;
        int colour = 0;
        for (auto _ : st) drawLine(x1, y1, x2, y2, colour = (colour + 1) & 15);
        require(st, dot(0, static_cast<int>(x2), static_cast<int>(y2)) == colour, "the line was not drawn");
    });
    st.SetLabel(st.range(0) == 0 ? "639 x 399 diagonal" : "8 x 4 stroke");
}
BENCHMARK(BM_DrawLine)->Arg(0)->Arg(1);

void BM_FillBoxWell(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        setWindow(-40, 0, 560, 400);  // the panel window, in which the well spans x 200 to 400
        int colour = 0;
        for (auto _ : st) fillBox(200, 0, 400, 400, colour = (colour + 1) & 15);
        require(st, dot(0, mapX(300), 200) == colour, "the well was not filled");
    });
}
BENCHMARK(BM_FillBoxWell);

// --- flood fills -----------------------------------------------------------

// Arg 0: the whole screen inside a border along its edge (the worst case).
// Arg 1: a daifuku-sized octagon of 33 x 31 dots, as the pieces' bodies are filled.
void BM_Paint(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        const bool large = st.range(0) == 0;
        int seedX = 320, seedY = 200;
        if (large) {
            drawBox(0, 0, 639, 399, 6);
        } else {
            const float x = 300, y = 200;  // top-left corner of the 33 x 31 box around it
            const float outline[][2] = {{x + 8, y},       {x + 24, y},     {x + 32, y + 8}, {x + 32, y + 22},
                                        {x + 24, y + 30}, {x + 8, y + 30}, {x, y + 22},     {x, y + 8}};
            for (int i = 0; i < 8; ++i) {
                const auto& a = outline[i];
                const auto& b = outline[(i + 1) % 8];
                drawLine(a[0], a[1], b[0], b[1], 6);
            }
            seedX = 316, seedY = 215;
        }
        // Paint colours other than the border's, so that every pass fills the region anew.
        const int colours[] = {1, 2, 3, 4, 5, 7};
        int colour = 0, k = 0;
        for (auto _ : st) paint(static_cast<float>(seedX), static_cast<float>(seedY), colour = colours[k++ % 6], 6);
        int filled = 0;
        for (int i = 0; i < PAGE_DOTS; ++i) filled += display().pages[0][i] == colour;
        // The large region is every dot inside the border; the octagon's
        // inside leaves its cut-off corners (and everything outside) alone.
        require(st, large ? filled == 638 * 398 : filled > 600 && filled < 31 * 29 && dot(0, 300, 200) == 0,
                "the region was not filled as outlined");
        st.SetItemsProcessed(st.iterations() * filled);
    });
    st.SetLabel(st.range(0) == 0 ? "638 x 398 region" : "33 x 31 octagon");
}
BENCHMARK(BM_Paint)->Arg(0)->Arg(1);

// The whole daifuku picture in the sprite window: its outline, body, eyes and
// pupils, each found where the picture has it.
void BM_DrawPieceImage(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        setColourMode(3);
        setWindow(-1410, -1200, 2590, 1400);
        for (auto _ : st) {
            game::state.drawColour = 6;
            game::drawPieceImage();
        }
        struct Probe {
            float x, y;
            int colour;
        };
        const Probe probes[] = {{295, 211, 6}, {300, 270, 6}, {250, 150, 6}, {380, 250, 6},
                                {240, 205, 7}, {375, 195, 7}, {256, 190, 9}, {356, 209, 9}};
        bool drawn = true;
        for (const Probe& p : probes) drawn = drawn && pointColour(p.x, p.y) == p.colour;
        require(st, drawn, "the body, the eyes or the pupils are not where the picture has them");
    });
}
BENCHMARK(BM_DrawPieceImage);

// --- text ----------------------------------------------------------------

const std::string& fullWidthLine() {
    // 40 full-width characters fill the 80 columns of a row.
    static const std::string line =
        sj("ＰＵＦＦＹ　ＷＯＲＬＤ　ＳＥＬＥＣＴ　ＬＥＶＥＬ　ＥＡＳＹ　ＮＯＲＭＡＬ　大福屋");
    return line;
}

// Arg: the screen mode, 88 = the overlay layer, 87 = glyphs drawn into the page.
void BM_PrintTextFullWidthLine(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        const int mode = static_cast<int>(st.range(0));
        const std::string& line = fullWidthLine();
        require(st, line.size() == 80, "the line is not 80 columns wide");
        setScreenMode(mode);
        for (auto _ : st) {
            locate(5, 1);
            printText(line);
        }
        require(st, textDumpUtf8().find("ＰＵＦＦＹ") != std::string::npos, "the line was not written");
    });
    st.SetLabel(st.range(0) == MODE_OVERLAY_TEXT ? "overlay" : "bitmap");
}
BENCHMARK(BM_PrintTextFullWidthLine)->Arg(MODE_OVERLAY_TEXT)->Arg(MODE_BITMAP_TEXT);

// Arg 0: the level select's longest word; 1: its key line, mixed half- and full-width.
void BM_Sj(benchmark::State& st) {
    const std::string text = st.range(0) == 0 ? "ＮＯＲＭＡＬ" : "[RETURN]･･･START     [←] , [→]･･･SELECT";
    Machine m;
    guarded(st, [&] {
        std::string out;
        for (auto _ : st) {
            out = sj(text);
            benchmark::DoNotOptimize(out.data());
        }
        require(st, sjisToUtf8(out) == text, "the conversion does not come back to the text");
        st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(text.size()));
    });
    st.SetLabel(st.range(0) == 0 ? "NORMAL, full-width" : "key line, mixed");
}
BENCHMARK(BM_Sj)->Arg(0)->Arg(1);

// The level select itself (game::selectLevel), left with RETURN after a
// thousand passes of its key loop: a key read, the three words in their colours
// and the "LEVEL" line. Time per pass; virtual_x is how many times faster than
// real time the headless host runs it.
void BM_LevelSelectPass(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        constexpr int PASSES = 1000;
        int64_t virtualMicros = 0;
        bool shown = true;
        for (auto _ : st) {
            const int64_t before = m.host.now();
            // After the first flush and the passes, before the second flush.
            m.host.pressAt(before + (game::FLUSH_READS + PASSES) * 100, "RETURN");
            game::selectLevel();
            virtualMicros += m.host.now() - before;
            // Reading the screen back is not part of the level select.
            st.PauseTiming();
            shown = shown && game::state.level == 3 && textDumpUtf8().find("LEVEL 3") != std::string::npos;
            st.ResumeTiming();
        }
        const std::string dump = textDumpUtf8();
        require(st, shown && dump.find("ＥＡＳＹ") != std::string::npos && dump.find("ＨＡＲＤ") != std::string::npos,
                "the level select did not show its words and LEVEL 3");
        require(st, textState().overlay.cells[11][30].colour == 6 && textState().overlay.cells[11][14].colour == 1,
                "NORMAL is not the highlighted word");
        const int64_t passes = (virtualMicros / 100) - int64_t{2} * game::FLUSH_READS * st.iterations();
        require(st, passes >= PASSES * static_cast<int64_t>(st.iterations()), "the key loop made too few passes");
        st.counters["per_pass"] = benchmark::Counter(static_cast<double>(passes),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        st.counters["virtual_x"] = benchmark::Counter(static_cast<double>(virtualMicros) / 1e6,
                                                      benchmark::Counter::kIsRate);
    });
}
BENCHMARK(BM_LevelSelectPass);

// --- the picture a host shows ---------------------------------------------

// Arg 0: a page with an empty overlay; 1: the overlay full of full-width text.
void BM_ComposeFrame(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        const bool text = st.range(0) == 1;
        for (int y = 0; y < SCREEN_HEIGHT; y += 4)
            drawLine(0, static_cast<float>(y), 639, static_cast<float>(y), y % 16);
        if (text) {
            for (int row = 1; row < TEXT_ROWS; ++row) {
                locate(row, 1);
                printTextNoNewline(fullWidthLine());
            }
        }
        std::vector<uint32_t> rgb;
        for (auto _ : st) {
            composeFrame(rgb);
            benchmark::DoNotOptimize(rgb.data());
        }
        // Dot row 396 is drawn in colour 12 (0xA00) and lies below the text.
        require(st, rgb.size() == static_cast<size_t>(PAGE_DOTS) && rgb[396 * SCREEN_WIDTH] == 0xAA0000,
                "the picture was not composed");
        // The page holds no white: every white dot is one of the text's glyph dots, and all of them are there.
        long glyphDots = 0;
        const std::string& line = fullWidthLine();
        for (std::size_t i = 0; text && i + 1 < line.size(); i += 2) {
            const uint8_t* rows = glyphDouble(
                static_cast<uint16_t>(static_cast<uint8_t>(line[i]) << 8 | static_cast<uint8_t>(line[i + 1])));
            for (int b = 0; rows && b < 32; ++b) glyphDots += __builtin_popcount(rows[b]);
        }
        const long white = std::count(rgb.begin(), rgb.end(), 0xFFFFFFu);
        require(st, white == glyphDots * (TEXT_ROWS - 1) && (!text || glyphDots > 0),
                "the text is not in the composed picture");
    });
    st.SetLabel(st.range(0) == 0 ? "page only" : "page and 24 rows of text");
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1);

// The shown picture's hash, as a replay's check takes it once a second of
// play: the page changed at dot row `range(0)` since the last one (1, where
// a new pair enters the well; 390, at the bottom), so the bands above it
// are not read again. Checked against the hash of the same picture taken afresh.
void BM_ShownPictureHash(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        for (int y = 0; y < SCREEN_HEIGHT; y += 3)
            drawLine(0, static_cast<float>(y), 639, static_cast<float>(y), y % 16);
        const float row = static_cast<float>(st.range(0));
        uint64_t hash = 0;
        int colour = 0;
        for (auto _ : st) {
            fillBox(300, row, 340, row + 5, colour++ & 15);
            hash = shownPictureHash();
            benchmark::DoNotOptimize(hash);
        }
        forgetShownPictureHash();
        require(st, shownPictureHash() == hash, "the hash from the kept bands differs from the one taken afresh");
    });
    st.SetLabel(st.range(0) < 16 ? "changed from the top" : "changed near the bottom");
}
BENCHMARK(BM_ShownPictureHash)->Arg(1)->Arg(390);

// --- play ----------------------------------------------------------------

// The play screen set up as for a game at the shipped speed setting.
void setUpGameAtShippedSpeed() {
    game::state.delayCount = 8;
    game::state.delayFactor = 100;
    game::setUpGame();
}

// game::playFrame itself, bringing a fresh pair from the top of an empty well
// to rest (the set-up is not timed): flip and draw, the busy wait (Arg passes
// a frame; 800 is the shipped speed setting, 0 leaves only the drawing, the
// probes and the key window), show, the landing probes, the fall. Time per
// frame; virtual_ms is a frame's length for the player.
void BM_PlayFrame(benchmark::State& st) {
    HeadlessHost host{"2026-12-21"};
    setHost(&host);
    guarded(st, [&] {
        auto& s = game::state;
        const int passes = static_cast<int>(st.range(0));
        int frames = 0;
        double virtualMicros = 0;
        bool rested = true;
        for (auto _ : st) {
            st.PauseTiming();
            resetMachine();
            game::clearVariables();
            setUpGameAtShippedSpeed();
            s.delayCount = static_cast<float>(passes / 100);
            game::newPair();
            // Each frame of play ends by showing the page it drew.
            const uint64_t flipsBefore = pageFlips();
            const int64_t before = host.now();
            st.ResumeTiming();
            game::playFrame();
            st.PauseTiming();
            frames += static_cast<int>(pageFlips() - flipsBefore);
            virtualMicros += static_cast<double>(host.now() - before);
            // At rest on the floor of the empty well: the bottom row's cells under the pair are taken.
            rested = rested && s.landed == 1 && pointColour(s.pieceBX + 25, s.pieceBY + 15) != 9;
            st.ResumeTiming();
        }
        require(st, rested && frames > 20 * static_cast<int>(st.iterations()),
                "the pair did not come to rest after its frames");
        st.counters["per_frame"] = benchmark::Counter(frames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        st.counters["virtual_ms"] = benchmark::Counter(virtualMicros / 1000.0 / frames);
    });
    setHost(nullptr);
    st.SetLabel(st.range(0) == 0 ? "drawing, probes, key window" : "with the busy wait");
}
BENCHMARK(BM_PlayFrame)->Arg(0)->Arg(800)->Unit(benchmark::kMillisecond);

// A pair from its entry to rest through the game's own loop, on a fresh well
// each time (the set-up is not timed). virtual_s is how long it takes the player.
void BM_PairFromEntryToRest(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        double virtualMicros = 0;
        for (auto _ : st) {
            st.PauseTiming();
            resetMachine();
            game::clearVariables();
            setUpGameAtShippedSpeed();
            const int64_t before = m.host.now();
            st.ResumeTiming();
            game::newPair();
            game::playFrame();
            game::pairLanded();
            virtualMicros += static_cast<double>(m.host.now() - before);
        }
        require(st, game::state.landed == 1, "the pair did not land");
        st.counters["virtual_s"] = benchmark::Counter(virtualMicros / 1e6 / static_cast<double>(st.iterations()));
    });
}
BENCHMARK(BM_PairFromEntryToRest)->Unit(benchmark::kMillisecond);

}  // namespace

// The game's set-up reads the best-players table from the current folder: the
// benchmarks run in a fresh temporary folder holding the shipped data files.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "puffy_bench_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path oldDir = fs::current_path();
    for (const char* name : {"PUFFY_S.DAT", "PUFFY_W.DAT"})
        fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / name, dir / name);
    fs::current_path(dir);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        status = 1;
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    fs::current_path(oldDir);
    fs::remove_all(dir);
    return status;
}
