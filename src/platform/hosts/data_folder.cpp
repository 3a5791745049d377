// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the installed defaults and seeding a player's folder from them.
#include "platform/hosts/data_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/os/os.h"
#include "platform/quoted_input.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

const char* const DATA_FILES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};

}  // namespace

std::string installedDefaultsFolder() {
    const std::string folder = os::shippedFilesFolder("puffy_world");
    if (folder.empty()) return "";
    std::error_code ec;
    const fs::path defaults = os::pathOf(folder);
    for (const char* name : DATA_FILES)
        if (!fs::is_regular_file(defaults / name, ec)) return "";
    return folder;
}

std::string userDataFolder() { return os::userDataFolder("puffy_world"); }

bool seedDataFolder(const std::string& defaults, const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(os::pathOf(folder), ec);
    if (ec) {
        error = "cannot make data folder " + shownInput(folder) + ": " + ec.message();
        return false;
    }
    for (const char* name : DATA_FILES) {
        const fs::path target = os::pathOf(folder) / name;
        // Made as a save makes a file, at no name known beforehand and through no
        // planted link; a file already there, or placed meanwhile by another
        // copy of the program, stays.
        std::string why;
        if (!os::placeIfAbsent(os::textOf(os::pathOf(defaults) / name), os::textOf(target), why)) {
            error = "cannot copy " + shownInput(os::textOf(os::pathOf(defaults) / name)) + " to " +
                    shownInput(os::textOf(target)) + ": " + why;
            return false;
        }
    }
    return true;
}

void removeLeftoverSaves() {
    for (const char* name : DATA_FILES) os::removeLeftoverSaves(name);
}

bool prepareInstalledDataFolder(std::string& dataDir) {
    const std::string defaults = installedDefaultsFolder();
    if (defaults.empty()) return true;
    if (dataDir.empty()) dataDir = userDataFolder();
    if (dataDir.empty()) {
        std::fputs("puffy_world: no data folder: set HOME or XDG_DATA_HOME, or give --data-dir\n", stderr);
        return false;
    }
    std::string error;
    if (!seedDataFolder(defaults, dataDir, error)) {
        std::fprintf(stderr, "puffy_world: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
