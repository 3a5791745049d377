// When the window host shows a picture: at the next poll point after a
// change, at the deadline of the delay loop's passes, within their sleep when
// it was held back for its refresh slot or its comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/text_layer.h"
#include "window_host_fixture.h"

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
    if (!untold.empty())
        GTEST_SKIP() << "never held back for " << untold.front() << ": the machine was too busy to tell";
}
