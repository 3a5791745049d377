// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wells written as pictures: twelve strings of six characters, top row first,
// '.' for an empty cell and the colour's digit for a piece. Put with the
// game's own sprites on both pages and read back from the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/headless_host.h"
#include "platform/text_layer.h"
#include "well_fixture.h"

using WellPicture = std::vector<std::string>;

class WellPictureFixture : public WellFixture {
protected:
    void SetUp() override {
        WellFixture::SetUp();
        // The one-second tune would mix its tones into the ones under test.
        platform::timerOff();
    }

    static void putWell(const WellPicture& rows) {
        ASSERT_EQ(rows.size(), 12u);
        for (int r = 1; r <= 12; ++r) {
            ASSERT_EQ(rows[r - 1].size(), 6u) << "row " << r;
            for (int c = 1; c <= 6; ++c) {
                char ch = rows[r - 1][c - 1];
                put(c, r, ch == '.' ? 9 : ch - '0');
            }
        }
    }

    // The well as the line search would see it on one page.
    static WellPicture wellOn(int page) {
        WellPicture rows(12, std::string(6, '?'));
        for (int r = 1; r <= 12; ++r)
            for (int c = 1; c <= 6; ++c) {
                int colour = cellColour(c, r, page);
                rows[r - 1][c - 1] = colour == 9 ? '.' : colour < 0 ? '#' : "0123456789ABCDEF"[colour];
            }
        return rows;
    }

    static void expectWell(const WellPicture& expected) {
        EXPECT_EQ(wellOn(0), expected) << "page 0";
        EXPECT_EQ(wellOn(1), expected) << "page 1";
    }

    // The characters of the text layer from (row, column), as printed.
    static std::string textAt(int row, int column, int length) {
        std::string out;
        const auto& grid = platform::textState().overlay;
        for (int c = column; c < column + length; ++c) {
            const auto& cell = grid.cells[row - 1][c - 1];
            out += cell.part == platform::TextCell::EMPTY ? ' ' : static_cast<char>(cell.byte);
        }
        return out;
    }

    // The last pair as the game loop leaves it: at pairCol and pairRow, piece A
    // placed about piece B by the orientation, both drawn on both pages.
    static void placeLastPair(int orientation, int pairCol, int pairRow) {
        auto& s = game::state;
        setPair(static_cast<float>(pairCol), static_cast<float>(pairRow), orientation);
        s.drawnCol1 = s.pairCol;
        s.drawnRow1 = s.pairRow;
        const platform::Sprite& a = s.usePairImages == 1 ? s.pairImageA : s.pieceSprite6;
        const platform::Sprite& b = s.usePairImages == 1 ? s.pairImageB : s.pieceSprite6;
        for (int p = 0; p <= 1; ++p) {
            platform::setPages(p, 1 - p);
            platform::setWindow(-203, -1, 800, 400);
            platform::putSprite(s.pieceAX, s.pieceAY, a);
            platform::putSprite(s.pieceBX, s.pieceBY, b);
        }
        platform::setPages(0, 0);
    }

    // How many times the collapse's rising run (100, 120, ... 500 Hz, 5 ms
    // each) sounds, one tone right after the other.
    int risingRuns() const {
        const auto& tones = host.tones();
        int runs = 0;
        for (size_t i = 0; i + 21 <= tones.size(); ++i) {
            bool run = true;
            for (int k = 0; k < 21 && run; ++k) {
                const auto& t = tones[i + k];
                run = t.frequency == 100 + 20 * k && t.end - t.start == 5000 &&
                      (k == 0 || t.start == tones[i + k - 1].end);
            }
            if (run) {
                ++runs;
                i += 20;
            }
        }
        return runs;
    }
};
