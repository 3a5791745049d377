// SPDX-License-Identifier: GPL-3.0-or-later
// The page's best-players tables, read and merged by a second instance of the
// module that never runs `main`: the game's own reader checks an uploaded or
// stored table, and a table saved in one tab is merged into the one another
// tab stored meanwhile, by the game's own rule and writer.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host.h"
#include "platform/hosts/run_sequence.h"
#include "platform/machine.h"
#include "platform/number_forms.h"
#include "platform/program_exit.h"
#include "platform/record_file.h"
#include "platform/sjis.h"
#include "records/records.h"
#include "shared/state.h"

namespace {

constexpr int TABLE_SIZE = 10;
// The longest name and date the game writes: seven full-width letters, YYYY-MM-DD.
constexpr std::size_t NAME_BYTES = 14;
constexpr std::size_t DATE_BYTES = 10;
// Ten lines of the longest fields the game writes fit well within this.
constexpr std::uintmax_t TABLE_BYTES_MOST = 1024;

// The reader's host: nothing waits, sounds or shows while a table is read.
class TableReadHost : public platform::Host {
public:
    int64_t now() override { return clock_; }
    void pace(int64_t micros) override { clock_ += micros; }
    void sleepUntil(int64_t when) override { clock_ = std::max(clock_, when); }
    void scheduleTone(int, int64_t, int64_t) override {}
    void poll() override {}
    std::string today() override { return "2000-01-01"; }

private:
    int64_t clock_ = 0;
};

void enter(const char* folder) {
    // The channel knows files by name: what it read in one folder says nothing of the same name in another.
    platform::forgetFiles();
    if (std::error_code ec; std::filesystem::current_path(folder, ec), ec)
        platform::fail(std::string("no folder ") + folder + " for the table");
}

// The table in `folder`/PUFFY_W.DAT into the game's state; `strict`: as an
// upload must be, nothing after its last line and no field longer than the game writes.
void loadTable(const char* folder, bool strict) {
    enter(folder);
    if (strict) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size("PUFFY_W.DAT", ec);
        if (!ec && size > TABLE_BYTES_MOST)
            platform::fail("PUFFY_W.DAT is larger than a table can be (" + std::to_string(size) + " bytes)");
    }
    game::loadBestPlayers();
    if (!strict) return;
    platform::openForInput("PUFFY_W.DAT");
    float number = 0;
    std::string text;
    for (int i = 1; i <= TABLE_SIZE; ++i) {
        platform::readField(number);
        platform::readField(number);
        platform::readField(text);
        platform::readField(text);
    }
    const bool end = platform::atEndOfFile();
    platform::closeFile();
    if (!end) platform::fail("something follows the last line of PUFFY_W.DAT");
    for (int i = 1; i <= TABLE_SIZE; ++i) {
        if (game::state.bestName[i].size() > NAME_BYTES)
            platform::fail("a name longer than seven letters in line " + std::to_string(i) + " of PUFFY_W.DAT");
        if (game::state.bestDate[i].size() > DATE_BYTES)
            platform::fail("a date longer than YYYY-MM-DD in line " + std::to_string(i) + " of PUFFY_W.DAT");
    }
}

std::string tableRows() {
    std::string rows;
    for (int i = 1; i <= TABLE_SIZE; ++i)
        rows += platform::numberPlainForm(game::state.bestScore[i]) + "\t" +
                platform::numberPlainForm(game::state.bestLevel[i]) + "\t" +
                platform::sjisToUtf8(game::state.bestName[i]) + "\t" + platform::sjisToUtf8(game::state.bestDate[i]) +
                "\n";
    return rows;
}

struct Entry {
    float score = 0, level = 0;
    std::string name, date;
};

// The game's own rule: the first place whose score the new one equals or
// beats takes it, and that entry and all below it move down one place.
void insertEntry(const Entry& entry) {
    game::GameState& s = game::state;
    for (int at = 1; at <= TABLE_SIZE; ++at) {
        if (s.bestScore[at] > entry.score) continue;
        for (int i = TABLE_SIZE; i > at; --i) {
            s.bestScore[i] = s.bestScore[i - 1];
            s.bestLevel[i] = s.bestLevel[i - 1];
            s.bestName[i] = s.bestName[i - 1];
            s.bestDate[i] = s.bestDate[i - 1];
        }
        s.bestScore[at] = entry.score;
        s.bestLevel[at] = entry.level;
        s.bestName[at] = entry.name;
        s.bestDate[at] = entry.date;
        return;
    }
}

void saveTable(const char* folder) {
    enter(folder);
    platform::openForOutput("PUFFY_W.DAT");
    for (int i = 1; i <= TABLE_SIZE; ++i)
        platform::writeRecordFields(
            {game::state.bestScore[i], game::state.bestLevel[i], game::state.bestName[i], game::state.bestDate[i]});
    platform::closeAll();
}

// Runs `work` on the reader's host: "ok\n" and what it returns, or "error\n" and the game's report.
template <typename Work>
const char* readerRun(Work work) {
    static std::string result;
    TableReadHost host;
    platform::InstalledHost installed(host);
    platform::resetMachine();
    try {
        result = "ok\n" + work();
    } catch (const platform::ProgramError& error) {
        platform::abandonOutput();
        platform::closeFile();
        result = "error\n" + error.message;
    }
    return result.c_str();
}

}  // namespace

// The table in /check/PUFFY_W.DAT as the game reads it: "ok" and one line of
// score, level, name and date (tab-separated, UTF-8) for each entry, or
// "error" and the game's own report. `strict` for an upload.
extern "C" EMSCRIPTEN_KEEPALIVE const char* puffy_read_table(int strict) {
    return readerRun([strict] {
        loadTable("/check", strict != 0);
        return tableRows();
    });
}

// The entry at `rank` of the table a tab saved (/merge/saved) put into the
// table stored meanwhile (/merge/stored) by the game's rule, written by the
// game's writer to /merge/out/PUFFY_W.DAT: "ok" and its rows, or "error".
extern "C" EMSCRIPTEN_KEEPALIVE const char* puffy_merge_table(int rank) {
    return readerRun([rank] {
        if (rank < 1 || rank > TABLE_SIZE) platform::fail("no new entry to merge");
        loadTable("/merge/saved", false);
        const Entry entry{game::state.bestScore[rank], game::state.bestLevel[rank], game::state.bestName[rank],
                          game::state.bestDate[rank]};
        loadTable("/merge/stored", false);
        insertEntry(entry);
        saveTable("/merge/out");
        return tableRows();
    });
}
