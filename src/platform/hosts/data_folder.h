// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data folder of an installed program. The program knows it is installed
// when its shipped defaults lie where the system layer says an installed copy
// keeps them: ../share/puffy_world from the folder of the executable (as
// `cmake --install` and the package put them), or beside it on Windows.
// Built in a build tree it has no such folder and keeps using the current
// folder, or --data-dir.
#include <string>

namespace platform {

// The installed defaults' folder, or "" when the program is not installed.
std::string installedDefaultsFolder();

// The per-user data folder: $XDG_DATA_HOME/puffy_world when that is an
// absolute path, else $HOME/.local/share/puffy_world; "" without either.
std::string userDataFolder();

// Copies each data file that `folder` lacks from `defaults`, making the folder
// first; a file already there is never touched. false with `error` set.
bool seedDataFolder(const std::string& defaults, const std::string& folder, std::string& error);

// Removes what saves of the data files cut short (a killed program) left in
// the current folder, or beside the files its data files lead to.
void removeLeftoverSaves();

// For an installed program: without --data-dir, `dataDir` becomes the per-user
// folder; either folder is seeded. Nothing happens when not installed. false
// after saying why on stderr.
bool prepareInstalledDataFolder(std::string& dataDir);

}  // namespace platform
