// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The play screen set up as for a game (colours, both pages, sprites), with
// helpers that put a piece of a given colour at a well cell on both pages with
// the game's own sprites and read a cell back from the screen.
#include <array>
#include <initializer_list>
#include <vector>

#include "game/game.h"
#include "machine_fixture.h"
#include "platform/display.h"
#include "program/program.h"
#include "shared/state.h"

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
        case 6:
            return s.pieceSprite6;
        case 2:
            return s.pieceSprite2;
        case 4:
            return s.pieceSprite4;
        case 1:
            return s.pieceSprite1;
        case 5:
            return s.pieceSprite5;
        default:
            return s.emptyCellSprite;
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

    // Every place a piece can take, whole and half rows, back to empty on both pages.
    static void emptyWell() {
        for (int p = 0; p <= 1; ++p) {
            platform::setPages(p, 1 - p);
            platform::setWindow(-203, -1, 800, 400);
            for (int column = 0; column < 6; ++column)
                for (float row = 0; row <= 11; row += 0.5f)
                    platform::putSprite(200 + 56.0f * column, 33.5f * row, game::state.emptyCellSprite);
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

    // The colours of all 72 cells on a page, row by row: cells[row - 1][column - 1].
    using Well = std::array<std::array<int, 6>, 12>;
    static Well wellCells(int page) {
        Well cells{};
        for (int row = 1; row <= 12; ++row)
            for (int column = 1; column <= 6; ++column) cells[row - 1][column - 1] = cellColour(column, row, page);
        return cells;
    }

    // A well holding only the given pieces ({column, row, colour}); every other cell empty.
    struct Piece {
        int column, row, colour;
    };
    static Well wellWith(std::initializer_list<Piece> pieces) {
        Well cells;
        for (auto& row : cells) row.fill(9);
        for (const Piece& p : pieces) cells[p.row - 1][p.column - 1] = p.colour;
        return cells;
    }

    // A column filled from the bottom up to `topRow`, in colours that make no
    // line, so that neither the clearing pass nor the collapse moves it.
    static std::vector<Piece> stackedColumn(int column, int topRow) {
        std::vector<Piece> pieces;
        for (int row = 12; row >= topRow; --row) pieces.push_back({column, row, row % 2 ? 1 : 2});
        return pieces;
    }
    static void putAll(const std::vector<Piece>& pieces) {
        for (const Piece& p : pieces) put(p.column, p.row, p.colour);
    }
    static Well wellWith(const std::vector<Piece>& pieces, std::initializer_list<Piece> more) {
        Well cells = wellWith(more);
        for (const Piece& p : pieces) cells[p.row - 1][p.column - 1] = p.colour;
        return cells;
    }

    // The pair's variables for a pair at pairCol/pairRow with A in
    // `orientation` (0 left of B, 1 below, 2 right, 3 above): offsets, column
    // bounds and the pieces' corners. Nothing is drawn.
    static void setPair(float pairCol, float pairRow, int orientation) {
        struct Shape {
            float offsetX, offsetY, minCol, maxCol;
        };
        static const Shape shapes[] = {{200, 0, 0, 4}, {256, 33.5f, -1, 4}, {312, 0, -1, 3}, {256, -33.5f, -1, 4}};
        auto& s = game::state;
        s.cellWidth = 56;
        s.cellHeight = 33.5f;
        s.pairCol = pairCol;
        s.pairRow = pairRow;
        s.orientation = static_cast<float>(orientation);
        s.pieceAOffsetX = shapes[orientation].offsetX;
        s.pieceAOffsetY = shapes[orientation].offsetY;
        s.pieceBOffsetX = 256;
        s.pieceBOffsetY = 0;
        s.minPairCol = shapes[orientation].minCol;
        s.maxPairCol = shapes[orientation].maxCol;
        game::computePiecePositions();
    }

    // The falling pair as a frame's key window sees it (see setPair), drawn
    // with pieceSprite6 on both pages where both pages last drew it, moveLock clear.
    static void placePair(float pairCol, float pairRow, int orientation) {
        auto& s = game::state;
        setPair(pairCol, pairRow, orientation);
        for (int p = 0; p <= 1; ++p) {
            platform::setPages(p, 1 - p);
            platform::setWindow(-203, -1, 800, 400);
            platform::putSprite(s.pieceAX, s.pieceAY, s.pieceSprite6);
            platform::putSprite(s.pieceBX, s.pieceBY, s.pieceSprite6);
        }
        platform::setPages(0, 0);
        s.drawnCol0 = s.drawnCol1 = pairCol;
        s.drawnRow0 = s.drawnRow1 = pairRow;
        s.usePairImages = 0;
        s.landed = 0;
        s.landedMark = 0;
        s.moveLock = 0;
        s.pageFlag = 0;
    }
};
