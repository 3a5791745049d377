// Finding the installed defaults and seeding a player's folder from them.
#include "platform/hosts/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/quoted_input.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

const char* const DATA_FILES[] = {"PUFFY_S.DAT", "PUFFY_W.DAT"};

// Puts `from` at `to` only if nothing is there yet, in one step: a hard link
// cannot replace a file, so a file a second instance made meanwhile survives.
bool placeIfAbsent(const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    if (errno == EEXIST) return true;
    // File systems without hard links: a rename after a fresh look.
    if (fs::exists(to, ec) || ec) return !ec;
    fs::rename(from, to, ec);
    return !ec;
}

}  // namespace

std::string installedDefaultsFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const fs::path defaults = exe.parent_path().parent_path() / "share" / "puffy_world";
    for (const char* name : DATA_FILES)
        if (!fs::is_regular_file(defaults / name, ec)) return "";
    return defaults.string();
}

std::string userDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / "puffy_world").string();
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / "puffy_world").string();
    return "";
}

bool seedDataFolder(const std::string& defaults, const std::string& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make data folder " + shownInput(folder) + ": " + ec.message();
        return false;
    }
    for (const char* name : DATA_FILES) {
        const fs::path target = fs::path(folder) / name;
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        // Copied beside its place first, so a failed copy never leaves a short data file.
        const fs::path part = fs::path(folder) / (std::string(name) + ".seed" + std::to_string(::getpid()));
        fs::copy_file(fs::path(defaults) / name, part, fs::copy_options::overwrite_existing, ec);
        // The game rewrites its files: the copy of a read-only default must be writable.
        if (!ec) fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
        if (!ec) placeIfAbsent(part, target, ec);
        std::error_code ignored;
        fs::remove(part, ignored);
        if (ec) {
            error = "cannot copy " + shownInput((fs::path(defaults) / name).string()) + " to " +
                    shownInput(target.string()) + ": " + ec.message();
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
