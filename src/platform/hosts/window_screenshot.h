// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the window's screenshot keys save their pictures.
#include <ctime>
#include <filesystem>
#include <string>

namespace platform {

// A file not yet there in `folder` (made if missing), named by the local date
// and time `when` as puffy_world_2026-12-21_20-15-03.png; more in the same
// second get _2, _3 and so on before the .png.
std::filesystem::path newScreenshotPath(const std::string& folder, std::time_t when);
// The same, saying in `why` (the folder by its full path, and what the system
// said) when the folder is missing and cannot be made; "" otherwise.
std::filesystem::path newScreenshotPath(const std::string& folder, std::time_t when, std::string& why);

}  // namespace platform
