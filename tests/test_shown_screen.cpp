// SPDX-License-Identifier: GPL-3.0-or-later
// The shown picture's hash, taken again only from the first band of dot rows
// that may have changed: after every kind of drawing, at the top, the bottom
// and on the edges of the bands, it is the hash the whole picture taken afresh has.
#include <cstdint>
#include <functional>

#include "machine_fixture.h"
#include "platform/display.h"
#include "platform/shown_screen.h"
#include "platform/text_layer.h"

namespace {

using namespace platform;

class ShownScreenTest : public MachineFixture {
protected:
    // A picture on both pages, hashed once so that its bands are kept.
    static void basePicture() {
        // Both pages get lines, each one colour apart from its twin, so that changing the shown
        // page changes the picture. The colours run from 1 to 15 and are never 0. Row 329 on page
        // 0 gets 329 % 15 + 1 = 15, the line that stops the upward paint further down.
        for (int page = 0; page <= 1; ++page) {
            setPages(page, page);
            for (int y = 0; y < SCREEN_HEIGHT; y += 7)
                drawLine(0, static_cast<float>(y), 639, static_cast<float>(y), (y + page) % 15 + 1);
        }
        // The cases start from here, with page 0 both drawn on and shown.
        setPages(0, 0);
        locate(2, 2);
        printText("BASE");
        shownPictureHash();
    }
};

}  // namespace

TEST_F(ShownScreenTest, AHashFromTheKeptBandsIsTheHashTakenAfresh) {
    struct Case {
        const char* what;
        // Must alter the picture on view by the time it returns, or the last check of the loop
        // fails.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a sprite in the top row",
         [] {
             const Sprite s = getSprite(100, 100, 132, 130);
             putSprite(300, 0, s);
         }},
        {"a sprite ending on the bottom row",
         [] {
             // The sprite takes rows 100 to 130, 31 in all, so placed at row 369 it ends on row
             // 399.
             const Sprite s = getSprite(100, 100, 132, 130);
             putSprite(300, 369, s);
         }},
        {"a sprite from the last row of a band", [] { putSprite(10, 15, getSprite(0, 0, 5, 5)); }},
        {"a sprite from the first row of a band", [] { putSprite(10, 16, getSprite(0, 0, 5, 5)); }},
        {"a box on the bottom row", [] { fillBox(10, 399, 20, 399, 3); }},
        {"a box given bottom corner first", [] { fillBox(500, 300, 400, 200, 9); }},
        {"a line from above the screen", [] { drawLine(10, -50, 30, 20, 4); }},
        {"a line drawn upwards", [] { drawLine(600, 390, 610, 230, 4); }},
        {"a frame", [] { drawBox(50, 250, 90, 290, 5); }},
        {"a painted region",
         [] {
             drawBox(200, 300, 260, 360, 6);
             paint(230, 330, 2, 6);
         }},
        {"a region painted from its lower half",
         [] {
             // The inside is emptied first because the base picture has a line of the border
             // colour there: 126 % 15 + 1 = 7. It would stop the paint on its way from row 170 up
             // to the frame's top, and the first changed row has to be found far above the
             // starting point.
             fillBox(400, 100, 470, 180, 0);
             drawBox(400, 100, 470, 180, 7);
             paint(430, 170, 12, 7);
         }},
        {"a window mapping",
         [] {
             // The line's height is given in window units, so the band has to be worked out from
             // the mapped dot row and not from 14.
             setWindow(0, 0, 80, 25);
             drawLine(31, 14, 45.5f, 14, 7);
         }},
        // From the bottom up to the first line of colour 15, row 330: nothing else drawn.
        {"a region painted upwards", [] { paint(320, 395, 2, 15); }},
        {"a change of screen mode", [] { setScreenMode(MODE_BITMAP_TEXT); }},
        {"bitmap text on the last row",
         [] {
             setScreenMode(MODE_BITMAP_TEXT);
             locate(1, 1);
             printText("TOP");
             // Hashing here keeps the bands of the new mode. Otherwise the mode change would still
             // be pending and would hide whether the text on the last row was noticed.
             shownPictureHash();
             locate(25, 30);
             printTextNoNewline("BOTTOM");
         }},
        {"bitmap text scrolling the page",
         [] {
             setScreenMode(MODE_BITMAP_TEXT);
             fillBox(0, 390, 639, 399, 5);
             shownPictureHash();
             locate(25, 1);
             // The line end after text on row 25 scrolls the page, so the box at the bottom moves
             // and rows far above the text change too.
             printText("UP");
         }},
        {"the screen cleared", [] { clearScreen(); }},
        {"the other page shown after drawing on it",
         [] {
             // Drawing goes to page 1 while page 0 is shown, so the change only comes into view
             // with the next setPages.
             setPages(1, 0);
             fillBox(100, 380, 120, 390, 14);
             setPages(1, 1);
         }},
        {"both pages shown in turn",
         [] {
             setPages(1, 1);
             shownPictureHash();
             fillBox(5, 5, 9, 9, 1);
             setPages(0, 0);
             // Each page is hashed while the other holds changes or is about to get them, so bands
             // kept from one page must not be used for the other.
             shownPictureHash();
             fillBox(5, 395, 9, 399, 2);
             setPages(1, 1);
         }},
        {"the palette", [] { setPalette(3, 0x123); }},
        {"the overlay text",
         [] {
             locate(25, 70);
             printTextNoNewline("END");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh machine for each case, so that modes, windows and palettes set by one do not
        // reach the next.
        resetMachine();
        basePicture();
        const uint64_t before = shownPictureHash();
        c.change();
        const uint64_t fromBands = shownPictureHash();
        // Throws the kept bands away, so the next hash is taken from the whole picture. The hash
        // from the bands must be read before this.
        forgetShownPictureHash();
        EXPECT_EQ(fromBands, shownPictureHash());
        // Without this a case that draws nothing visible would pass, as both hashes would simply
        // be the old one.
        EXPECT_NE(fromBands, before) << "the change did not change the picture";
    }
}
