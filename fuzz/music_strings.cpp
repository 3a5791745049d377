// SPDX-License-Identifier: GPL-3.0-or-later
// The music-string parser on arbitrary text, from a music state chosen by the
// first bytes: it refuses the string with an error report, or keeps the state
// in its ranges and gives notes of whole, non-negative lengths.
#include <vector>

#include "fuzz_machine.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::MusicState state;
    if (size >= 3) {
        state.octave = data[0] % 7;
        state.length = data[1] % 64 + 1;
        state.tempo = data[2] % 255 + 1;
        data += 3;
        size -= 3;
    }
    std::vector<platform::Note> notes;
    try {
        notes = platform::parseMml(state, fuzz::bytes(data, size));
    } catch (const platform::ProgramError& e) {
        fuzz::require(!e.message.empty(), "a refused music string says why");
        return 0;
    }
    fuzz::require(state.octave >= 0 && state.octave <= 6, "octave 0 to 6");
    fuzz::require(state.length >= 1 && state.length <= 64, "length 1 to 64");
    fuzz::require(state.tempo >= 1 && state.tempo <= 255, "tempo 1 to 255");
    for (const platform::Note& note : notes) {
        // The highest is B sharp of octave 6, the C above it.
        fuzz::require(note.frequency >= 0 && note.frequency <= 8372, "a note's frequency is 0 to 8372 Hz");
        fuzz::require(note.soundUnits >= 0 && note.silentUnits >= 0, "no negative part of a note");
        fuzz::require(note.soundUnits + note.silentUnits <= 96000, "a note lasts at most a whole at tempo 1");
        fuzz::require(note.frequency > 0 || note.soundUnits == 0, "a rest sounds nothing");
    }
    return 0;
}
