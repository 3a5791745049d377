// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simple player for whole games through the real program, headless. It sees
// only what a player sees: the dots of the shown page (the well cells and the
// next-pair box) and the text layer. It never looks at the game's variables.
//
// When a new pair shows in the top cells of the third and fourth column, it
// reads the well, tries every landing place (A left of B, A below B, A right of
// B in each column) on its own copy of the picture, keeps the best (aiming at
// level lines it also looks one pair further, at the next-pair box), and presses
// F5, LEFT or RIGHT one at a time and then DOWN. It presses a key only after the
// shown page has changed twice since the last one, so every key reaches a key
// window of its own (one action per frame).
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/events.h"
#include "platform/hosts/headless_host.h"
#include "platform/text_layer.h"
#include "screen_probe.h"

namespace bot {

constexpr int COLUMNS = 6;
constexpr int ROWS = 12;
constexpr int EMPTY = 9;

// Cells as the player sees them: [row][column], row 0 at the top.
using Grid = std::array<std::array<int, COLUMNS>, ROWS>;

inline bool isPieceColour(int c) { return c == 1 || c == 2 || c == 4 || c == 5 || c == 6; }

// A dot of the shown page; -1 outside the screen.
inline int shownDot(int x, int y) {
    if (x < 0 || y < 0 || x >= platform::SCREEN_WIDTH || y >= platform::SCREEN_HEIGHT) return -1;
    const auto& d = platform::display();
    return d.pages[d.visiblePage][y * platform::SCREEN_WIDTH + x];
}

// The middle of a well cell in dots (the play window maps 1003 x 401 units onto the screen).
inline int cellDotX(int column) { return static_cast<int>((200 + 56 * column + 25 + 203) * 639.0f / 1003 + 0.5f); }
inline int cellDotY(int row) { return static_cast<int>((33.5f * row + 20 + 1) * 399.0f / 401 + 0.5f); }

inline int shownCell(int column, int row) { return shownDot(cellDotX(column), cellDotY(row)); }

inline Grid shownWell() {
    Grid g{};
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) g[r][c] = shownCell(c, r);
    return g;
}

// The two slots of the next-pair box: piece A (left) and piece B (right).
inline std::array<int, 2> shownNextPair() {
    const int y = static_cast<int>((85 + 20 + 1) * 399.0f / 401 + 0.5f);
    return {shownDot(static_cast<int>((-50 + 25 + 203) * 639.0f / 1003 + 0.5f), y),
            shownDot(static_cast<int>((1 + 25 + 203) * 639.0f / 1003 + 0.5f), y)};
}

// The bytes of a row (1-based) of the overlay text layer, the one shown over the
// play screen; a space for an empty cell. The panel's words are plain ASCII.
inline std::string textRow(int row) { return probe::rowBytes(platform::textState().overlay, row); }

// The number shown in the score box, or -1 when there is none.
inline long shownScore() {
    const std::string row = textRow(15);
    const size_t digit = row.find_first_of("0123456789");
    return digit == std::string::npos ? -1 : std::stol(row.substr(digit));
}

inline bool onPlayScreen() { return textRow(14).find("YOUR-SCORE") != std::string::npos; }

// What the bot expects of a placement: the well after the pieces have come to
// rest and the two clearing passes have run (upright and level lines of four,
// then every column closed up).
struct Outcome {
    Grid well{};
    int uprightLines = 0, levelLines = 0;
    // The points the panel should gain: within a pass the k-th upright line is
    // worth 50 k², the k-th level line 200 k².
    long points = 0;
    bool blocksEntry = false;
};

inline void collapse(Grid& g) {
    for (int c = 0; c < COLUMNS; ++c) {
        int to = ROWS - 1;
        for (int r = ROWS - 1; r >= 0; --r)
            if (g[r][c] != EMPTY) {
                const int v = g[r][c];
                g[r][c] = EMPTY;
                g[to--][c] = v;
            }
    }
}

inline void clearPass(Grid& g, Outcome& out) {
    bool erase[ROWS][COLUMNS] = {};
    long upright = 0, level = 0;
    for (int c = 0; c < COLUMNS; ++c)
        for (int r = 0; r + 3 < ROWS; ++r)
            if (g[r][c] != EMPTY && g[r][c] == g[r + 1][c] && g[r][c] == g[r + 2][c] && g[r][c] == g[r + 3][c]) {
                ++out.uprightLines;
                ++upright;
                out.points += 50 * upright * upright;
                for (int k = 0; k < 4; ++k) erase[r + k][c] = true;
            }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c + 3 < COLUMNS; ++c)
            if (g[r][c] != EMPTY && g[r][c] == g[r][c + 1] && g[r][c] == g[r][c + 2] && g[r][c] == g[r][c + 3]) {
                ++out.levelLines;
                ++level;
                out.points += 200 * level * level;
                for (int k = 0; k < 4; ++k) erase[r][c + k] = true;
            }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c)
            if (erase[r][c]) g[r][c] = EMPTY;
    collapse(g);
}

// Drops one piece onto a column; false when the column is full.
inline bool dropInto(Grid& g, int column, int colour) {
    for (int r = ROWS - 1; r >= 0; --r)
        if (g[r][column] == EMPTY) {
            g[r][column] = colour;
            return true;
        }
    return false;
}

inline int height(const Grid& g, int column) {
    int h = 0;
    for (int r = 0; r < ROWS; ++r) h += g[r][column] != EMPTY;
    return h;
}

// A way to bring a pair to rest: turns of F5 from the entry position, then the
// column of piece B (0-based; it enters in column 3).
struct Placement {
    int turns = 0;  // 0: A left of B, 1: A below B, 2: A right of B
    int bColumn = 3;
};

inline Outcome simulate(Grid g, Placement p, int a, int b) {
    Outcome out;
    bool fits = true;
    if (p.turns == 0) fits = dropInto(g, p.bColumn - 1, a) && dropInto(g, p.bColumn, b);
    if (p.turns == 1) fits = dropInto(g, p.bColumn, a) && dropInto(g, p.bColumn, b);
    if (p.turns == 2) fits = dropInto(g, p.bColumn + 1, a) && dropInto(g, p.bColumn, b);
    clearPass(g, out);
    clearPass(g, out);
    out.well = g;
    out.blocksEntry = !fits || g[0][2] != EMPTY || g[0][3] != EMPTY;
    return out;
}

inline std::vector<Placement> placements() {
    std::vector<Placement> all;
    for (int b = 1; b < COLUMNS; ++b) all.push_back({0, b});
    for (int b = 0; b < COLUMNS; ++b) all.push_back({1, b});
    for (int b = 0; b + 1 < COLUMNS; ++b) all.push_back({2, b});
    return all;
}

// What the bot aims at: upright lines (the fire gauge) or level lines (the thunder gauge).
enum class Aim { Upright, Level };

inline int judge(const Outcome& o, Aim aim) {
    if (o.blocksEntry) return -1000000;
    const Grid& g = o.well;
    int value = aim == Aim::Upright ? 1000 * o.uprightLines + 300 * o.levelLines
                                    : 3000 * o.levelLines + 600 * o.uprightLines;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            if (g[r][c] == EMPTY) continue;
            // Neighbours of one colour, in the direction aimed at, are lines in the making.
            if (aim == Aim::Upright && r + 1 < ROWS && g[r + 1][c] == g[r][c]) value += 40;
            if (aim == Aim::Level && c + 1 < COLUMNS && g[r][c + 1] == g[r][c]) value += 60;
            if (aim == Aim::Level && c + 2 < COLUMNS && g[r][c + 2] == g[r][c]) value += 20;
            if (c + 1 < COLUMNS && g[r][c + 1] == g[r][c]) value += 5;
            if (r + 1 < ROWS && g[r + 1][c] == g[r][c]) value += 5;
        }
    for (int c = 0; c < COLUMNS; ++c) {
        const int h = height(g, c);
        value -= h * h * 3;
        // The entry columns fill up first: a tall stack there ends the game.
        if ((c == 2 || c == 3) && h > 7) value -= (h - 7) * 400;
        if (h > 9) value -= (h - 9) * 300;
    }
    return value;
}

// The best place for the pair (a, b), looking one pair further when the one to
// come (the next-pair box) is known.
inline Placement choose(const Grid& well, int a, int b, Aim aim, std::array<int, 2> next = {0, 0}) {
    Placement best;
    int bestValue = -2000000;
    const bool lookAhead = isPieceColour(next[0]) && isPieceColour(next[1]);
    for (const Placement& p : placements()) {
        const Outcome o = simulate(well, p, a, b);
        int v = judge(o, aim);
        if (lookAhead && !o.blocksEntry) {
            int further = -2000000;
            for (const Placement& q : placements())
                further = std::max(further, judge(simulate(o.well, q, next[0], next[1]), aim));
            v = (o.uprightLines + o.levelLines > 0 ? v / 2 : 0) + further;
        }
        if (v > bestValue) bestValue = v, best = p;
    }
    return best;
}

class Player {
public:
    explicit Player(platform::HeadlessHost& host, Aim aim = Aim::Upright) : host_(host), aim_(aim) {}

    // Starts watching at `when`; from then on the bot looks at the screen about every
    // `STEP` microseconds of the virtual clock.
    void start(int64_t when) { schedule(when); }
    void stop() { stopped_ = true; }
    void setAim(Aim aim) { aim_ = aim; }

    // From now on every pair is dropped where it enters, which soon ends the game.
    void giveUp() { givenUp_ = true; }

    // What the screen showed as each pair entered the well.
    struct PairSeen {
        std::array<int, 2> pair;  // colours of A and B in the top cells
        std::array<int, 2> box;   // the next-pair box: the pair to come after it
        Grid well;                // the resting pieces, the entering pair left out
        Outcome expected;         // what the bot's placement should lead to
        bool steered;             // false once the bot has given up
        long score;
        std::string levelRow;  // the LEVEL line of the panel
    };
    const std::vector<PairSeen>& pairsSeen() const { return seen_; }
    int pairsPlayed() const { return static_cast<int>(seen_.size()); }

    static constexpr int64_t STEP = 200;

private:
    platform::HeadlessHost& host_;
    Aim aim_;
    bool stopped_ = false;
    bool armed_ = true;
    bool givenUp_ = false;
    std::vector<std::string> keys_;  // still to press for this pair
    int flipsToWait_ = 0;
    int lastPage_ = -1;
    bool playing_ = false;
    int64_t nextTextLook_ = 0;
    std::vector<PairSeen> seen_;

    void schedule(int64_t when) {
        host_.at(when, [this] {
            if (stopped_) return;
            look();
            schedule(host_.now() + STEP);
        });
    }

    void look() {
        const int page = platform::display().visiblePage;
        const bool flipped = page != lastPage_;
        lastPage_ = page;
        // Reading the text layer costs more than a few dots: look at it now and then.
        if (host_.now() >= nextTextLook_) {
            playing_ = onPlayScreen();
            nextTextLook_ = host_.now() + 20000;
        }
        if (!playing_) {
            keys_.clear();
            armed_ = true;
            return;
        }
        const int a = shownCell(2, 0), b = shownCell(3, 0);
        if (a == EMPTY && b == EMPTY) armed_ = true;
        if (armed_ && isPieceColour(a) && isPieceColour(b)) {
            // Keys left over from the last pair (it landed before they were needed) are dropped.
            armed_ = false;
            Grid well = shownWell();
            well[0][2] = well[0][3] = EMPTY;  // the pair itself
            const std::array<int, 2> box = shownNextPair();
            const Placement p = choose(well, a, b, aim_, aim_ == Aim::Level ? box : std::array<int, 2>{0, 0});
            seen_.push_back({{a, b}, box, well, simulate(well, p, a, b), !givenUp_, shownScore(), textRow(9)});
            if (givenUp_)
                keys_ = {"DOWN"};
            else
                plan(p);
            // The pair's first frame takes no key; the next one does.
            flipsToWait_ = 1;
            return;
        }
        if (keys_.empty()) return;
        if (flipped && flipsToWait_ > 0) --flipsToWait_;
        if (flipsToWait_ > 0) return;
        platform::KeyPress key;
        if (platform::keyPressForName(keys_.front(), key)) platform::hostPress(key);
        keys_.erase(keys_.begin());
        flipsToWait_ = 2;
    }

    void plan(Placement p) {
        keys_.assign(p.turns, "F5");
        for (int c = 3; c < p.bColumn; ++c) keys_.push_back("RIGHT");
        for (int c = 3; c > p.bColumn; --c) keys_.push_back("LEFT");
        keys_.push_back("DOWN");
    }
};

}  // namespace bot
