// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recording and playing back a run. What reaches the machine from outside
// (key presses, timer ticks, and on a real clock how often a tone wait
// polled) is tagged with the poll point at which the machine took it; played
// back at the same poll points it gives the same run, dot for dot.
// No files here: the hosts read and write the replay's text. Above the events,
// the poll gate (where it registers while it records or plays back) and the
// shown screen (whose hash it checks).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/replay_format.h"

namespace platform {

// Starts recording from the machine's present state (just after resetMachine).
// `realClock`: tone waits poll as often as real time allows.
void startRecording(bool realClock);
// The events and the end of the run recorded so far, for a run that ended as
// `how` (program, error, script, closed). Recording stops.
Replay finishRecording(const std::string& how);

// Starts playing `replay` back (just after resetMachine). `hostClockIsVirtual`:
// the playing host's tone waits poll as the headless host's always do.
void startPlayback(const Replay& replay, bool hostClockIsVirtual);
// The same for a replay file's checked text (checkReplay), its events read
// from it as they come due: `header` is what checkReplay kept, and `text`
// must outlive the playback.
void startPlayback(const Replay& header, const std::string& text, bool hostClockIsVirtual);
// After the run ended as `how`: "" when it ended where and as the recorded one
// did (or the viewer left first), else what differs. `files`: the hash of
// the data files as the run left them, checked where the recording has one.
// Playback stops.
std::string finishPlayback(const std::string& how, std::optional<uint64_t> files = std::nullopt);
bool playingBack();
// The viewer ended the playback before its end (window closed, STOP).
bool playbackLeftEarly(const std::string& how);

// Stops recording or playing back, for a run that ends otherwise (tests).
void stopReplaySession();

}  // namespace platform
