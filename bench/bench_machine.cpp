// Costs of the machine operations the game leans on in its loops: key reads
// and poll points, the frame's drawing and probes, flood fills, text output
// and conversion, the composed picture, and a whole frame of play.
//
// Every benchmark runs on a fresh headless machine. A benchmark whose set-up
// did not produce the picture it is meant to work on reports an error instead
// of a figure, so a number always stands for the work it names.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "game/routines.h"
#include "game/state.h"
#include "platform/display.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"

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

// What every menu does before it waits: 200 reads with the STOP key on.
void stopHandler() {}
void BM_FlushKeyboard200(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        onKey(KEY_STOP, stopHandler);
        keyOn(KEY_STOP);
        for (auto _ : st)
            for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(inkey());
        st.SetItemsProcessed(st.iterations() * 200);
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

void BM_PollEventsIdle(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        for (auto _ : st) pollEvents();
    });
}
BENCHMARK(BM_PollEventsIdle);

int timerTicks = 0;
void countTick() { ++timerTicks; }

// The timer counting, as during play: every poll checks whether a second has passed.
void BM_PollEventsTimerOn(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        onTimer(1, countTick);
        timerOn();
        for (auto _ : st) pollEvents();
    });
}
BENCHMARK(BM_PollEventsTimerOn);

// The busy wait of a frame: passes with the timer on and the play keys held.
void BM_IdlePassTimerAndKeysHeld(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        for (int key : {KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN, KEY_F5}) {
            onKey(key, stopHandler);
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

// The whole daifuku picture in the sprite window: its outline, body, eyes and pupils.
void BM_DrawPieceImage(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        setColourMode(3);
        for (auto _ : st) {
            game::state.drawColour = 6;
            game::drawPieceImage();
        }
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

// One pass of the level select's key loop: a key read, then its three words
// converted and printed in their colours and the "LEVEL" line under them.
void BM_LevelSelectPass(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        struct Word {
            const char* utf8;
            int column;
        };
        const Word words[] = {{"ＥＡＳＹ", 15}, {"ＮＯＲＭＡＬ", 31}, {"ＨＡＲＤ", 50}};
        for (auto _ : st) {
            benchmark::DoNotOptimize(inkey());
            for (int i = 0; i < 3; ++i) {
                setTextColour(i == 1 ? 6 : 1);
                locate(12, words[i].column);
                printText(sj(words[i].utf8));
            }
            setTextColour(2);
            locate(14, 33);
            printTextNoNewline("LEVEL");
            printNumber(3);
            printText("");
        }
        require(st, textDumpUtf8().find("LEVEL 3") != std::string::npos, "the pass wrote nothing");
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
    });
    st.SetLabel(st.range(0) == 0 ? "page only" : "page and 24 rows of text");
}
BENCHMARK(BM_ComposeFrame)->Arg(0)->Arg(1);

// --- play ----------------------------------------------------------------

// The play screen set up as for a game at the shipped speed setting.
void setUpGameAtShippedSpeed() {
    game::state.delayCount = 8;
    game::state.delayFactor = 100;
    game::setUpGame();
}

void setUpPlay() {
    setUpGameAtShippedSpeed();
    game::newPair();
}

// One frame of play with the pair hanging at the top of the well: flip and
// draw, the busy wait (Arg passes; 800 is the shipped speed setting), show,
// the two landing probes, the key window.
void BM_PlayFrame(benchmark::State& st) {
    Machine m;
    guarded(st, [&] {
        setUpPlay();
        auto& s = game::state;
        const int passes = static_cast<int>(st.range(0));
        const int64_t before = m.host.now();
        bool clear = true;
        for (auto _ : st) {
            game::computePiecePositions();
            game::drawPairFrame();
            for (int i = 0; i < passes; ++i) idlePass();
            game::showDrawnPairFrame();
            clear = pointColour(s.pieceAX + 25, s.pieceAY + 45) == 9 && clear;
            clear = pointColour(s.pieceBX + 25, s.pieceBY + 45) == 9 && clear;
            game::releasePlayKeys();
            game::holdPlayKeys();
            s.moveLock = 0;
        }
        // Below a pair at the top of an empty well the probes find empty cells on both pages.
        require(st, clear && s.pairRow == 0, "the probes did not find the empty well below the pair");
        st.counters["virtual_ms"] = benchmark::Counter(
            static_cast<double>(m.host.now() - before) / 1000.0 / static_cast<double>(st.iterations()));
    });
    st.SetLabel(st.range(0) == 0 ? "drawing and probes only" : "with the busy wait");
}
BENCHMARK(BM_PlayFrame)->Arg(0)->Arg(800);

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
