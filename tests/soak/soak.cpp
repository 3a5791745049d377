// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of whole games through the real headless run: seeded random key
// presses take the program from the title through the games, the name entry
// and play again, with ESC, STOP and the speed select now and then, at several
// speed settings and dates. After every game the data files are checked (the
// table valid, sorted and readable by the game; the speed file unchanged
// unless the speed select was on the screen; no file left beside them) and the
// heap in use must stay flat.
//
// Usage: puffy_soak [--games N] [--seed S] [--verbose]   (default 200 games, a fresh seed)
// The seed is printed first; the same seed and count run the same games again.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/hosts/run.h"
#include "platform/program_exit.h"
#include "platform/sjis.h"
#include "platform/text_layer.h"
#include "program/program.h"
#include "records/records.h"
#include "shared/restart.h"
#include "shared/state.h"

namespace fs = std::filesystem;

namespace {

const char* const TABLE_FILE = "PUFFY_W.DAT";
const char* const SPEED_FILE = "PUFFY_S.DAT";
// A session is one run of the program; it ends by ESC or STOP, or here.
constexpr int64_t SESSION_LIMIT_SECONDS = 36000;
// Heap growth over the run that counts as not flat.
constexpr long long HEAP_SLACK_BYTES = 512 << 10;
constexpr int WARM_UP_GAMES = 5;

const std::vector<std::string> DATES = {"2026-12-21", "1999-12-31", "2000-02-29", "2038-01-19", "2026-01-01"};
// delayCount, speedBar, delayFactor: the shipped setting, both ends of the bar and two hand-made ones.
const std::vector<std::string> SPEEDS = {"8,65,100\r\n", "0,100,100\r\n", "19,.5,100\r\n", "4,80,150\r\n",
                                         "12,40,50\r\n"};

// Keys and how often each is pressed: mostly RETURN and the play keys, now and
// then a letter or SPACE, seldom ESC (speed select, leaving the table, the end)
// and STOP. Every other session is patient: it seldom drops a pair, so its
// games run longer and clear lines and fire bonuses.
struct WeightedKey {
    const char* name;
    int weight;
};
constexpr int PATIENT_DOWN_WEIGHT = 3;
const WeightedKey KEYS[] = {{"RETURN", 260}, {"LEFT", 150}, {"RIGHT", 150}, {"DOWN", 150}, {"F5", 150},
                            {"UP", 20},      {"SPACE", 40}, {"A", 20},      {"ESC", 6},    {"STOP", 1}};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

long long heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

struct Failure {
    std::string what;
};

[[noreturn]] void failSoak(const std::string& what) { throw Failure{what}; }

class Soak {
public:
    Soak(uint64_t seed, int games, bool verbose) : seed_(seed), games_(games), verbose_(verbose), random_(seed) {}

    int run();

private:
    void session(int index);
    void sessionProgram();
    void pressNext();
    void afterGame(bool withinSession);
    void checkTable(bool withGameReader);
    void checkSpeedFile();
    void checkFolder();
    std::string where() const;

    uint64_t seed_;
    int games_;
    bool verbose_;
    std::mt19937_64 random_;
    fs::path folder_, data_;
    std::set<std::string> datesUsed_{"2026-12-21"};
    std::string speedBefore_;
    bool patient_ = false;
    bool speedSelectSeen_ = false;
    int played_ = 0;    // games that reached the play-again prompt
    int passEnds_ = 0;  // passes ended by ESC or STOP
    int sessions_ = 0;
    int speedSelectVisits_ = 0;  // passes that showed the speed select
    int speedSaves_ = 0;         // of them, those that saved a new setting
    long long heapBaseline_ = 0;
    long long heapPeak_ = 0;
};

std::string Soak::where() const {
    return "after " + std::to_string(played_) + " games in session " + std::to_string(sessions_) + " (seed " +
           std::to_string(seed_) + ")";
}

// The next press, some time between 50 and 800 ms from now, and a look at the
// screen first: the speed select shows its CPU marks.
void Soak::pressNext() {
    auto& host = dynamic_cast<platform::HeadlessHost&>(platform::host());
    const int64_t delay = std::uniform_int_distribution<int64_t>(50000, 800000)(random_);
    auto weight = [this](const WeightedKey& k) {
        return patient_ && std::string(k.name) == "DOWN" ? PATIENT_DOWN_WEIGHT : k.weight;
    };
    int total = 0;
    for (const WeightedKey& k : KEYS) total += weight(k);
    int pick = std::uniform_int_distribution<int>(0, total - 1)(random_);
    const char* name = KEYS[0].name;
    for (const WeightedKey& k : KEYS) {
        if (pick < weight(k)) {
            name = k.name;
            break;
        }
        pick -= weight(k);
    }
    const bool escOnInstructions = std::uniform_int_distribution<int>(0, 3)(random_) == 0;
    host.at(host.now() + delay, [this, name, escOnInstructions] {
        const std::string screen = platform::textDumpUtf8();
        if (screen.find("CPU") != std::string::npos) speedSelectSeen_ = true;
        // The instructions lead to the speed select by ESC: taken there one time in four.
        const bool instructions = screen.find("SPEAD SELECT") != std::string::npos;
        platform::KeyPress press;
        platform::keyPressForName(instructions && escOnInstructions ? "ESC" : name, press);
        platform::hostPress(press);
        pressNext();
    });
}

// One pass after another, as the program's own loop runs them, with the checks
// after each game.
void Soak::sessionProgram() {
    pressNext();
    for (;;) {
        speedBefore_ = readAll(data_ / SPEED_FILE);
        speedSelectSeen_ = false;
        try {
            struct CountVisit {
                Soak& soak;
                ~CountVisit() { soak.speedSelectVisits_ += soak.speedSelectSeen_; }
            } countVisit{*this};
            game::runProgram();
        } catch (const game::RestartProgram&) {
            ++played_;
            afterGame(true);
            if (played_ >= games_) throw platform::ProgramEnd{0, platform::ProgramEnd::ByProgram};
        }
    }
}

void Soak::session(int index) {
    sessions_ = index + 1;
    const std::string date = DATES[std::uniform_int_distribution<size_t>(0, DATES.size() - 1)(random_)];
    const std::string speed = SPEEDS[std::uniform_int_distribution<size_t>(0, SPEEDS.size() - 1)(random_)];
    datesUsed_.insert(date);
    patient_ = index % 2 == 1;
    writeAll(data_ / SPEED_FILE, speed);
    writeAll(folder_ / "session.txt", "wait " + std::to_string(SESSION_LIMIT_SECONDS) + "\n");
    if (verbose_)
        std::printf("session %d (%s): date %s, speed %s", sessions_, patient_ ? "patient" : "hasty", date.c_str(),
                    speed.c_str());

    platform::Options options;
    options.headless = true;
    options.script = (folder_ / "session.txt").string();
    options.date = date;
    const int playedBefore = played_;
    const int status = platform::runHeadless(options, [this] { sessionProgram(); });
    if (status != 0) failSoak("the run ended with status " + std::to_string(status) + " (its error is above)");
    if (played_ < games_) ++passEnds_;
    if (played_ == playedBefore && played_ < games_ && verbose_) std::printf("  ended before a game was over\n");
    afterGame(false);
}

void Soak::afterGame(bool withinSession) {
    checkTable(withinSession);
    checkSpeedFile();
    checkFolder();
    if (!withinSession) return;
    const long long heap = heapInUse();
    // A sanitizer's allocator reports nothing here; its leak check stands in.
    if (heap == 0) return;
    if (played_ <= WARM_UP_GAMES) heapBaseline_ = std::max(heapBaseline_, heap);
    heapPeak_ = std::max(heapPeak_, heap);
    if (verbose_)
        std::printf("game %d: score %.0f at level %.0f, %.1f virtual minutes into the session, heap %lld KB\n", played_,
                    game::state.score, game::state.level, platform::host().now() / 6e7, heap / 1024);
    if (played_ > WARM_UP_GAMES && heap > heapBaseline_ + HEAP_SLACK_BYTES)
        failSoak("the heap grew from " + std::to_string(heapBaseline_ / 1024) + " KB to " +
                 std::to_string(heap / 1024) + " KB");
}

bool isNumber(const std::string& s) {
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtof(s.c_str(), &end);
    return *end == '\0';
}

// Ten lines as the game writes them: score, level, "name", "date", each
// ended by CR LF; scores from the highest down; names of up to seven
// full-width capitals or blanks (two spaces); dates the runs used. Then the game's own reader must take the file.
void Soak::checkTable(bool withGameReader) {
    const std::string bytes = readAll(data_ / TABLE_FILE);
    const std::string letters = platform::sj("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ");
    std::vector<float> scores;
    size_t at = 0;
    for (int line = 1; line <= 10; ++line) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) failSoak("the table has " + std::to_string(line - 1) + " whole lines");
        const std::string text = bytes.substr(at, end - at);
        at = end + 2;
        const std::string why = "table line " + std::to_string(line) + " \"" + text + "\"";
        const size_t c1 = text.find(','), c2 = text.find(',', c1 + 1);
        if (c1 == std::string::npos || c2 == std::string::npos) failSoak(why + " lacks its fields");
        const std::string score = text.substr(0, c1), level = text.substr(c1 + 1, c2 - c1 - 1);
        if (!isNumber(score) || !isNumber(level)) failSoak(why + ": score or level is not a number");
        const std::string rest = text.substr(c2 + 1);
        const size_t q = rest.find("\",\"");
        if (rest.size() < 5 || rest.front() != '"' || rest.back() != '"' || q == std::string::npos)
            failSoak(why + ": name and date are not two quoted fields");
        const std::string name = rest.substr(1, q - 1), date = rest.substr(q + 3, rest.size() - q - 4);
        if (name.size() % 2 != 0 || name.size() > 14) failSoak(why + ": the name is not up to seven letters");
        for (size_t i = 0; i < name.size(); i += 2) {
            const std::string unit = name.substr(i, 2);
            const size_t letter = letters.find(unit);
            if (unit != "  " && (letter == std::string::npos || letter % 2 != 0))
                failSoak(why + ": the name holds something other than letters and blanks");
        }
        if (!datesUsed_.count(date)) failSoak(why + ": a date no run used");
        scores.push_back(std::strtof(score.c_str(), nullptr));
    }
    if (at != bytes.size()) failSoak("the table has more than ten lines");
    for (size_t i = 1; i < scores.size(); ++i)
        if (scores[i] > scores[i - 1]) failSoak("the table is not sorted at line " + std::to_string(i + 1));
    if (withGameReader) {
        try {
            game::loadBestPlayers();
        } catch (const platform::ProgramError& e) {
            failSoak("the game cannot read its own table: " + e.message);
        }
        for (int i = 1; i <= 10; ++i)
            if (game::state.bestScore[i] != scores[i - 1])
                failSoak("the game reads score " + std::to_string(i) + " differently");
    }
}

void Soak::checkSpeedFile() {
    const std::string now = readAll(data_ / SPEED_FILE);
    if (now == speedBefore_) return;
    if (!speedSelectSeen_) failSoak("the speed file changed without the speed select");
    ++speedSaves_;
    // Saved by the speed select: one line of three numbers.
    std::istringstream line(now);
    std::string a, b, c;
    if (!(std::getline(line, a, ',') && std::getline(line, b, ',') && std::getline(line, c)) || c.empty() ||
        c.back() != '\r' || !isNumber(a) || !isNumber(b) || !isNumber(c.substr(0, c.size() - 1)) ||
        now.find("\r\n") != now.size() - 2)
        failSoak("the saved speed file is not one line of three numbers: \"" + now + "\"");
    speedBefore_ = now;
}

void Soak::checkFolder() {
    for (const fs::directory_entry& entry : fs::directory_iterator(data_)) {
        const std::string name = entry.path().filename().string();
        if (name != TABLE_FILE && name != SPEED_FILE) failSoak("\"" + name + "\" is left beside the data files");
    }
}

int Soak::run() {
    std::string pattern = (fs::temp_directory_path() / "puffy_soak_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("puffy_soak: no temporary folder");
        return 1;
    }
    folder_ = pattern;
    data_ = folder_ / "data";
    fs::create_directory(data_);
    for (const char* name : {TABLE_FILE, SPEED_FILE})
        fs::copy_file(fs::path(PUFFY_SOURCE_DIR) / "data" / name, data_ / name);
    const fs::path oldDir = fs::current_path();
    fs::current_path(data_);

    int status = 0;
    try {
        for (int index = 0; played_ < games_; ++index) {
            speedBefore_ = readAll(data_ / SPEED_FILE);
            session(index);
        }
        const std::string heap = heapPeak_ ? "heap " + std::to_string(heapPeak_ / 1024) + " KB at most"
                                           : "heap not measurable here";
        std::printf(
            "soak: %d games in %d sessions (%d ended by ESC or STOP; the speed select %d times, %d new "
            "settings saved), %s, seed %llu: ok\n",
            played_, sessions_, passEnds_, speedSelectVisits_, speedSaves_, heap.c_str(),
            static_cast<unsigned long long>(seed_));
    } catch (const Failure& f) {
        std::printf("soak FAILED %s: %s\n  again: puffy_soak --seed %llu --games %d\n  files kept in %s\n",
                    where().c_str(), f.what.c_str(), static_cast<unsigned long long>(seed_), games_, data_.c_str());
        status = 1;
    }
    fs::current_path(oldDir);
    if (status == 0) fs::remove_all(folder_);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = std::random_device{}();
    int games = 200;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--games" && i + 1 < argc) {
            games = std::atoi(argv[++i]);
        } else if (arg == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: puffy_soak [--games N] [--seed S] [--verbose]\n");
            return 2;
        }
    }
    if (games < 1) {
        std::fprintf(stderr, "puffy_soak: --games needs a count of 1 or more\n");
        return 2;
    }
    std::printf("soak: seed %llu, %d games\n", static_cast<unsigned long long>(seed), games);
    std::fflush(stdout);
    return Soak(seed, games, verbose).run();
}
