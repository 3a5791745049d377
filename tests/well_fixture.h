#pragma once
// The play screen set up as for a game (colours, both pages, sprites), with
// helpers that put a piece of a given colour at a well cell on both pages with
// the game's own sprites and read a cell back from the screen.
#include "game/routines.h"
#include "game/state.h"
#include "machine_fixture.h"
#include "platform/display.h"

class WellFixture : public MachineFixture {
protected:
    void SetUp() override {
        MachineFixture::SetUp();
        game::setUpGame();
    }

    // The sprite the game uses for a colour (9 = the empty cell).
    static const platform::Sprite& spriteFor(int colour) {
        auto& s = game::state;
        switch (colour) {
            case 6: return s.pieceSprite6;
            case 2: return s.pieceSprite2;
            case 4: return s.pieceSprite4;
            case 1: return s.pieceSprite1;
            case 5: return s.pieceSprite5;
            default: return s.emptyCellSprite;
        }
    }

    // Column 1..6 from the left, row 1..12 from the top, on both pages.
    static void put(int column, int row, int colour) {
        for (int p = 0; p <= 1; ++p) {
            platform::setPages(p, 1 - p);
            platform::setWindow(-203, -1, 800, 400);
            platform::putSprite(200 + 56.0f * (column - 1), 33.5f * (row - 1), spriteFor(colour));
        }
        platform::setPages(0, 0);
    }

    // The colour at the middle of a cell on a page, as the line search samples it.
    static int cellColour(int column, int row, int page = 0) {
        int active = platform::display().activePage, visible = platform::display().visiblePage;
        platform::setPages(page, visible);
        platform::setWindow(-40, 0, 560, 400);
        int c = platform::pointColour(200 + 33.5f / 2 + 33.5f * (column - 1), 50.0f / 3 + 100.0f / 3 * (row - 1));
        platform::setWindow(-203, -1, 800, 400);
        platform::setPages(active, visible);
        return c;
    }
};
