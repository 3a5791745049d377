// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ways of running the program, and the files they read.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/hosts/options.h"
#include "platform/hosts/script.h"

namespace platform {

// Reads the settings file (--settings, or puffy_world.ini in the current
// folder when there is one), reports its bad lines on stderr (the first eight,
// then how many more), and applies the overrides over it into
// `options.settings`; false after saying why when the file of --settings
// cannot be read. `reports`, if given, gets the line said about each of the
// file's lines that could not be used, every one of them.
bool resolveSettings(Options& options, std::vector<std::string>* reports = nullptr);
// Writes the commented default settings file into the current folder unless
// one is there; a failure is only reported.
void writeDefaultSettingsFile();

// The local date as YYYY-MM-DD, for a run without --date.
std::string localToday();

// The most each file the program reads may hold: a script or a replay is a
// long run's worth of lines; a settings file is a page or two.
constexpr std::size_t LONGEST_SCRIPT = 64 << 20;
constexpr std::size_t LONGEST_REPLAY = 64 << 20;
constexpr std::size_t LONGEST_SETTINGS = 64 << 10;

// A path given on the command line or in a script, taken from the caller's folder.
std::string fromBase(const Options& options, const std::string& path);
// The whole regular file, if it holds at most `limit` bytes; false with the
// reason in `why` (what the system said, what the file is, or its size) when
// it cannot be read. `what` names the kind of file in that reason.
bool readWhole(const std::string& path, std::size_t limit, const char* what, std::string& text, std::string& why);
// The whole input file named by an option (`what`: "script", "replay"), taken
// from the caller's folder; false after saying why on stderr.
bool readInputFile(const Options& options, const std::string& path, const char* what, std::size_t limit,
                   std::string& text);

// Reads and checks the script of --script, its shot and text paths taken from
// the caller's folder; false after saying why on stderr. Played with --replay
// it may not press keys, and its end does not end the run.
bool loadScript(const Options& options, ScriptText& script);

// Each sets up its host, resets the machine, runs `program` until the program
// ends, reports a machine error (stderr; also on screen in the window), and
// returns the exit status: 0 at the end of the program, 1 after an error,
// 2 for a bad script.
int runHeadless(const Options& options, const std::function<void()>& program);
int runWindow(const Options& options, const std::function<void()>& program);

// What the program tells of a run it played, for --info: `atPoll` watches it
// at every poll point, `report` gives its lines at the end ("pairs: 12\n").
struct ProgramWatch {
    std::function<void()> atPoll;
    std::function<std::string()> report;
};
// --replay FILE --info: the replay's own records and, from a headless run of
// it that writes and shows nothing, its length and what `watch` saw, on
// stdout. 0, 1 when it no longer plays as recorded, 2 for a bad replay file.
int runReplayInfo(const Options& options, const std::function<void()>& program, const ProgramWatch& watch);

}  // namespace platform
