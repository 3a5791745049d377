// SPDX-License-Identifier: GPL-3.0-or-later
// The command line on arbitrary arguments (the input split at NUL bytes):
// parseOptions either refuses it with a message or gives options that hang
// together.
#include <vector>

#include "fuzz_machine.h"
#include "platform/hosts/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"puffy_world"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    platform::Options options;
    std::string error;
    if (!platform::parseOptions(static_cast<int>(words.size()), argv.data(), options, error)) {
        fuzz::require(!error.empty(), "a refused command line says why");
        return 0;
    }
    // What the parser let through applies, and leaves every number in its range.
    platform::Settings settings;
    fuzz::require(platform::applyOverrides(options, settings, error), "the options' settings apply");
    for (const platform::SettingInfo& s : platform::settingTable())
        if (s.number)
            fuzz::require(settings.*s.number >= s.low && settings.*s.number <= s.high, "a setting is in its range");
    fuzz::require(options.date.empty() || options.date.size() == 10, "a date is YYYY-MM-DD");
    // --help and --version print and end, whatever else is given.
    if (!options.help && !options.version) {
        fuzz::require(!options.headless || !options.script.empty() || !options.replay.empty(),
                      "a headless run has a script or a replay to take its keys from");
        fuzz::require(options.audioOut.empty() || options.headless, "a sound file only for a headless run");
        fuzz::require(options.replay.empty() || options.record.empty(), "a replay is not recorded again");
        fuzz::require(!options.timedemo || !options.replay.empty(), "a timedemo times a replay");
        fuzz::require(!options.info || (!options.replay.empty() && options.finalShot.empty() &&
                                        options.finalText.empty() && options.dataDir.empty() && !options.timedemo),
                      "--info reads a replay and writes nothing");
    }
    return 0;
}
