// SPDX-License-Identifier: GPL-3.0-or-later
// Options, a host, the program, and its end mapped to an exit status.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "pictures/icon_picture.h"
#include "platform/hosts/data_folder.h"
#include "platform/hosts/icon.h"
#include "platform/hosts/run.h"
#include "platform/os/os.h"
#include "platform/quoted_input.h"
#include "program/program.h"
#include "shared/state.h"

namespace {

// What --info tells of the games in a replay, seen in the game's state at every
// poll point: each pair that landed, and the score of the last game played.
platform::ProgramWatch gameWatch() {
    struct Seen {
        float landed = 0, score = 0, finalScore = 0;
        long pairs = 0;
        bool inGame = false;
    };
    auto seen = std::make_shared<Seen>();
    auto atPoll = [seen] {
        const game::GameState& s = game::state;
        if (s.landed == 1 && seen->landed != 1) {
            ++seen->pairs;
            seen->inGame = true;
        }
        // The score only grows in a game: less is a new start, whose first pair makes it the one told.
        if (s.score < seen->score) seen->inGame = false;
        if (seen->inGame) seen->finalScore = s.score;
        seen->landed = s.landed;
        seen->score = s.score;
    };
    auto report = [seen] {
        char score[32];
        std::snprintf(score, sizeof score, "%.0f", static_cast<double>(seen->finalScore));
        return "pairs: " + std::to_string(seen->pairs) +
               "\nfinal score: " + (seen->pairs > 0 ? std::string(score) : std::string("none (no pair fell)")) + "\n";
    };
    return {atPoll, report};
}

int run(int argc, char** argv) {
    platform::Options options;
    std::string error;
    if (!platform::parseOptions(argc, argv, options, error)) {
        // One line after the error, so that the error stays on the screen.
        std::fprintf(stderr, "puffy_world: %s\n%s", error.c_str(), platform::usageHint().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(platform::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(platform::versionText().c_str(), stdout);
        return 0;
    }
    if (!options.makeIcon.empty())
        return platform::writeIcon(options.makeIcon, options.iconSize, {game::iconBands, game::drawIconPicture});
    // Paths given on the command line and in the script are the caller's, not the data folder's.
    options.baseDir = platform::os::textOf(std::filesystem::current_path());
    // A replay carries its data files and never runs on the player's own.
    if (options.replay.empty() && !platform::prepareInstalledDataFolder(options.dataDir)) return 1;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::current_path(platform::os::pathOf(options.dataDir), ec);
        if (ec) {
            std::fprintf(stderr, "puffy_world: cannot use data folder %s: %s\n",
                         platform::shownInput(options.dataDir).c_str(), ec.message().c_str());
            return 1;
        }
    }
    platform::removeLeftoverSaves();
    auto program = [] { game::runProgramForever(); };
    if (options.info) return platform::runReplayInfo(options, program, gameWatch());
    return options.headless ? platform::runHeadless(options, program) : platform::runWindow(options, program);
}

}  // namespace

int main(int argc, char** argv) {
    // What the run itself does not catch (before it starts) is still a report, never an abort.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("puffy_world: error: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "puffy_world: error: %s\n", error.what());
    }
    return 1;
}
