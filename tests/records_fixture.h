// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh machine plus what the best-players, name-entry and game-over tests
// share: keys typed one after another, the table file written from entries,
// and the text layer read back row by row; and the head of a table file.
#include <cstdint>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "screen_probe.h"

// The first `lines` lines of a table file's bytes, their line ends included.
inline std::string firstLines(const std::string& table, int lines) {
    size_t end = 0;
    for (int i = 0; i < lines; ++i) end = table.find("\r\n", end) + 2;
    return table.substr(0, end);
}

class RecordsFixture : public MachineFixture {
protected:
    struct Entry {
        int score;
        int level;
        std::string name;  // UTF-8, stored as Shift-JIS
        std::string date;
    };

    // The keys (script names) typed one at a time, `gap` apart, the first `delay` from now:
    // well after every screen's 200-read flush (20 ms) and after each key's sounds.
    void typeKeys(const std::vector<std::string>& keys, int64_t delay = 100000, int64_t gap = 250000) {
        int64_t when = host.now() + delay;
        for (const std::string& key : keys) {
            host.pressAt(when, key);
            when += gap;
        }
        // A routine still waiting long after its last key is a fault, not a hang. Only the
        // latest call's guard counts, so a test may type several sequences one after another.
        const int generation = ++typingGeneration;
        host.at(when + 5000000, [this, generation] {
            if (generation == typingGeneration) throw platform::ProgramEnd{};
        });
    }
    int typingGeneration = 0;

    // One line of the table file as the game writes it.
    static std::string line(const Entry& e) {
        return std::to_string(e.score) + "," + std::to_string(e.level) + ",\"" + platform::sj(e.name) + "\",\"" +
               e.date + "\"\r\n";
    }

    static std::string tableBytes(const std::vector<Entry>& entries) {
        std::string bytes;
        for (const Entry& e : entries) bytes += line(e);
        return bytes;
    }

    // Ten entries with the given scores, named and dated after their place so that moves show.
    static std::vector<Entry> entriesWithScores(const std::vector<int>& scores) {
        static const char* const names[] = {"ＰＯＮ",   "ＭＩＫＡ", "",       "ＴＡＲＯ", "Ｋ",
                                            "ＹＵＫＩ", "ＳＯＲＡ", "ＲＥＮ", "ＡＯＩ",   "ＨＡＮＡ"};
        std::vector<Entry> entries;
        for (size_t i = 0; i < scores.size(); ++i)
            entries.push_back({scores[i], int(i % 6), names[i % 10], "2025-01-1" + std::string(1, char('0' + i % 10))});
        return entries;
    }

    void writeTable(const std::vector<Entry>& entries) { writeFile("PUFFY_W.DAT", tableBytes(entries)); }

    // Row 1..25 of the text the player sees, as UTF-8 without trailing spaces.
    static std::string textRow(int row) { return probe::dumpLines().at(row - 1); }

    static const platform::TextCell& overlayCell(int row, int column) {
        return platform::textState().overlay.cells[row - 1][column - 1];
    }
};
