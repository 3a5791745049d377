// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeping the player's changes: the lines of the settings file that a change
// made in the game rewrites, the file's text with only those lines rewritten
// (comments, order, unknown lines and everything else as they were), and the
// writer that saves it safely without holding up the game.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/settings.h"

namespace platform {

// One line of the settings file as the game writes it: `name = value` in `[section]`.
struct SettingLine {
    std::string section, name, value;
    bool operator==(const SettingLine& other) const {
        return section == other.section && name == other.name && value == other.value;
    }
};

// The value of a setting of the table as the file writes it; for a section of
// bindings, the inputs bound to `binding`.
std::string settingText(const Settings& settings, const SettingInfo& setting, int binding = 0);
// The lines that differ between two states of the settings, in the table's order.
std::vector<SettingLine> changedLines(const Settings& before, const Settings& after);
// `text` with each of `lines` written over the first line that sets it (its
// name as the player wrote it, its inline comment kept), or added at the end
// of its section (the section added at the end of the file when there is none).
std::string rewriteSettingsText(const std::string& text, const std::vector<SettingLine>& lines);

// Saves the settings to a file as they change, each time only the lines that
// changed, through a temporary file renamed over it. The saves run on a thread
// of their own, so a slow disk never holds up the game; changes that come
// faster than the disk are saved together.
class SettingsWriter {
public:
    // `asRead`: the settings the file gave (with the run's options over them).
    SettingsWriter(std::string path, const Settings& asRead);
    // Finishes the save in progress and the last change asked for.
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    void save(const Settings& settings);
    // Waits until every change asked for so far is saved or has failed.
    void flush();
    // What went wrong with a save since the last call ("" when nothing did).
    std::string takeProblem();
    const std::string& path() const { return path_; }

private:
    void run();
    // One save of the lines that changed since the last good one; false with `why`.
    bool write(const Settings& settings, std::string& why);

    std::string path_;
    Settings written_;  // the file's settings as last saved (writer thread only)
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::optional<Settings> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string problem_;
    std::thread thread_;
};

}  // namespace platform
