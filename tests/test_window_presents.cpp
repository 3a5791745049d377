// SPDX-License-Identifier: GPL-3.0-or-later
// When the window host shows a picture: only where the program waits (a key
// loop's read, a pass of the delay loop, a tone), never between two drawing
// calls; at the next wait after a change, at the deadline of the delay loop's
// passes, within their sleep when it was held back for its refresh slot or its
// comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/script.h"
#include "platform/keys.h"
#include "platform/shown_screen.h"
#include "platform/sound.h"
#include "platform/text_layer.h"
#include "screens/screens.h"
#include "window_host_fixture.h"

// Presents are counted by the host; the picture is changed through the machine's own operations.
class WindowHostPresents : public WindowHostInProcess {
protected:
    // Long enough for the refresh slot and the pass deadline to lie in the past.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }
    // One pass of a delay loop: the program waits, and its poll point may show the picture.
    static void waitOnce() { platform::idlePass(); }
};

// A change is shown at the next wait after it; a rewrite that leaves the
// picture as it was shows nothing and does not hold back the change after it.
TEST_F(WindowHostPresents, AChangeIsShownAtTheNextWaitEvenAfterAnUnchangedRewrite) {
    using namespace platform;
    struct Case {
        const char* what;
        std::function<void()> unchanged;  // moves the shown version, not the picture
        std::function<void()> change;
    };
    const Case cases[] = {
        {"text", [] { fillBox(0, 0, 100, 100, 0); },
         [] {
             locate(12, 31);
             printText("NORMAL");
         }},
        {"a page", [] { drawLine(0, 0, 639, 0, 0); }, [] { fillBox(10, 10, 20, 20, 4); }},
        {"the palette", [] { drawLine(0, 399, 639, 399, 0); }, [] { setPalette(0, 0x00F); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever is due is shown first: the picture, then a redraw the window
        // system asked for meanwhile (a wait shows the picture before it pumps).
        for (int i = 0; i < 2; ++i) {
            settle();
            waitOnce();
        }
        settle();
        const uint64_t before = host->presents();
        const uint64_t version = display().shownVersion;
        c.unchanged();
        ASSERT_NE(display().shownVersion, version) << "the rewrite does not stand for one that moves the version";
        waitOnce();
        EXPECT_EQ(host->presents(), before) << "an unchanged picture was sent again";
        // Past the comparison's own limit, well inside one refresh.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        c.change();
        waitOnce();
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
        waitOnce();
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
            waitOnce();
            settle();
            c.before();
            waitOnce();
            const uint64_t before = host->presents();
            const int64_t shown = host->lastPresentAt();
            fillBox(50, 50, 150, 150, colour++ % 15 + 1);
            waitOnce();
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
    if (!untold.empty())
        GTEST_SKIP() << "never held back for " << untold.front() << ": the machine was too busy to tell";
}

// The poll points between two drawing calls, the reads that empty the keyboard
// buffer and a read that finds a key waiting show nothing: the program goes on
// drawing after them. A key loop's read that finds none, a pass of the delay
// loop and a tone's wait show the picture as it is then.
TEST_F(WindowHostPresents, OnlyTheProgramsWaitsShowThePicture) {
    using namespace platform;
    struct Case {
        const char* what;
        std::function<void()> step;
        bool shows;
    };
    const Case cases[] = {
        {"the poll point of a drawing call", [] { pollEvents(); }, false},
        {"a read of those that empty the buffer",
         [] {
             const KeyFlush flush;
             inkey();
         },
         false},
        {"a read that finds a key waiting",
         [] {
             KeyPress a;
             ASSERT_TRUE(keyPressForName("A", a));
             hostPress(a);
             EXPECT_EQ(inkey(), "A");
         },
         false},
        {"a key loop's read that finds none", [] { EXPECT_EQ(inkey(), ""); }, true},
        {"a pass of the delay loop", [] { idlePass(); }, true},
        {"a tone's wait", [] { sound(1000, 0.1f); }, true},
    };
    std::vector<uint64_t> shown;
    host->logPresents(&shown);
    // Whether the picture of now was among the presents since `from` (the
    // window system may ask for the last one again at any time).
    auto shownSince = [&shown](std::size_t from) {
        const uint64_t now = shownPictureHash();
        for (std::size_t i = from; i < shown.size(); ++i)
            if (shown[i] == now) return true;
        return false;
    };
    int colour = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        waitOnce();
        settle();
        const std::size_t before = shown.size();
        fillBox(100, 100, 300, 300, colour++);
        c.step();
        EXPECT_EQ(shownSince(before), c.shows);
        if (!c.shows) {
            settle();
            waitOnce();
            EXPECT_TRUE(shownSince(before)) << "the next wait did not show it either";
        }
    }
}

// The window system asks for the picture again (the window was exposed)
// while the program is half way through drawing: the last picture shown is
// shown again, not what the pages hold now.
TEST_F(WindowHostPresents, AnExposedWindowGetsTheLastPictureShownNotAHalfDrawnOne) {
    using namespace platform;
    std::vector<uint64_t> shown;
    host->logPresents(&shown);
    settle();
    fillBox(10, 10, 200, 200, 3);
    waitOnce();
    ASSERT_EQ(shown.size(), 1u);
    const uint64_t finished = shownPictureHash();
    ASSERT_EQ(shown.back(), finished);
    fillBox(300, 10, 500, 200, 5);
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(host->window());
    ASSERT_EQ(SDL_PushEvent(&exposed), 1);
    // Drawing calls' poll points only: the host pumps SDL's queue every few dozen milliseconds.
    for (int i = 0; i < 200 && shown.size() < 2; ++i) {
        pollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(shown.size(), 2u) << "the exposure was not answered";
    EXPECT_EQ(shown.back(), finished) << "the half-drawn picture was shown";
    settle();
    waitOnce();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown.back(), shownPictureHash());
}

// As the title starts: the screen cleared, the keyboard buffer emptied, the
// lettering drawn; nothing is shown until the program waits (its tune), and
// then the whole picture: the window's first present is not a blank screen.
TEST_F(WindowHostPresents, TheFirstPresentIsThePictureTheProgramFirstWaitsOn) {
    using namespace platform;
    std::vector<uint64_t> shown;
    host->logPresents(&shown);
    setScreenMode(MODE_BITMAP_TEXT);
    clearScreen();
    {
        const KeyFlush flush;
        for (int i = 0; i < 200; ++i) inkey();
    }
    for (int y = 100; y < 300; y += 20) {
        drawLine(100, y, 500, y + 10, 7);
        settle();
    }
    locate(18, 18);
    printText("GO TO THE PUFFY_WORLD");
    EXPECT_EQ(host->presents(), 0u) << "a picture was shown before the program waited";
    sound(131, 1.0f);
    ASSERT_EQ(host->presents(), 1u);
    EXPECT_EQ(shown.front(), shownPictureHash());
}

// The level select redraws its three words and its LEVEL line after a key:
// only the finished change reaches the window (one present for it), never
// EASY and NORMAL both highlighted under the old LEVEL line.
TEST_F(WindowHostPresents, ALevelSelectKeyShowsOnlyItsFinishedChange) {
    using namespace platform;
    std::vector<ScriptCommand> script;
    std::string error;
    // The first key comes well after the level select has emptied the keyboard buffer, on a busy machine too.
    ASSERT_TRUE(parseScript("wait 1.5\npress LEFT\nwait 0.4\npress RETURN\nwait 5\n", script, error)) << error;
    host->setScript(script);
    std::vector<uint64_t> shown;
    host->logPresents(&shown);
    game::selectLevel();
    ASSERT_NE(textDumpUtf8().find("LEVEL 0"), std::string::npos) << "the key did not reach the level select";
    // Shown again when the window was exposed: the same picture twice is one picture.
    std::vector<uint64_t> pictures;
    for (uint64_t hash : shown)
        if (pictures.empty() || pictures.back() != hash) pictures.push_back(hash);
    // Before the first pass of the key loop the words are not drawn yet; then
    // NORMAL under LEVEL 3; then EASY under LEVEL 0, which RETURN left as it was.
    ASSERT_EQ(pictures.size(), 3u) << "more pictures than the screen's three states";
    EXPECT_EQ(pictures.back(), shownPictureHash());
}
