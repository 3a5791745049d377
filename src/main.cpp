// Options, a host, the program, and its end mapped to an exit status.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "pictures/icon_picture.h"
#include "platform/hosts/data_folder.h"
#include "platform/hosts/icon.h"
#include "platform/hosts/run.h"
#include "platform/os/os.h"
#include "platform/quoted_input.h"
#include "program/program.h"

int main(int argc, char** argv) {
    platform::Options options;
    std::string error;
    if (!platform::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "puffy_world: %s\n%s", error.c_str(), platform::usageText().c_str());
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
        return platform::writeIcon(options.makeIcon, options.iconSize, [](int size) { game::drawIconPicture(size); });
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
    auto program = [] { game::runProgramForever(); };
    return options.headless ? platform::runHeadless(options, program) : platform::runWindow(options, program);
}
