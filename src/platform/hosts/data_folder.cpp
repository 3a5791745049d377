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
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        // Copied beside its place first, so a failed copy never leaves a short data file.
        const fs::path part = os::pathOf(folder) / (std::string(name) + ".seed" + std::to_string(os::processId()));
        fs::copy_file(os::pathOf(defaults) / name, part, fs::copy_options::overwrite_existing, ec);
        // The game rewrites its files: the copy of a read-only default must be writable.
        if (!ec) fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        // A file another copy of the program placed meanwhile stays.
        std::string why = ec ? ec.message() : "";
        const bool placed = !ec && os::placeIfAbsent(os::textOf(part), os::textOf(target), why);
        std::error_code ignored;
        fs::remove(part, ignored);
        if (!placed) {
            error = "cannot copy " + shownInput(os::textOf(os::pathOf(defaults) / name)) + " to " +
                    shownInput(os::textOf(target)) + ": " + why;
            return false;
        }
    }
    return true;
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
