// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Music strings and tones. Everything sounds through one queue on the host
// clock; in foreground mode a call returns when its sound has ended. Above the
// events and the poll gate, whose observer hears of every tone and tone wait.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class Articulation { Normal, Legato, Staccato };

struct MusicState {
    int octave = 4;
    int length = 4;
    int tempo = 120;
    Articulation articulation = Articulation::Normal;
    bool foreground = true;
};

// One note of a music string: `soundUnits` of tone, then `silentUnits` of silence (2.5 ms units).
struct Note {
    int frequency = 0;  // 0 for a rest
    int soundUnits = 0;
    int silentUnits = 0;
};

constexpr int64_t MICROS_PER_UNIT = 2500;

// Frequency of a note letter (0..11 semitone from C) in an octave 0..6.
int noteFrequency(int semitone, int octave);
// Parses a music string, updating the music state, into the notes it plays.
std::vector<Note> parseMml(MusicState& state, const std::string& text);
// sound's duration (ticks of 1/18.2 s) in 2.5 ms units: x 22, halves to even.
int toneUnits(float duration);

void playMml(const std::string& text);
void sound(float frequency, float duration);

const MusicState& musicState();
void resetSound();  // music state and tone schedule as at program start

}  // namespace platform
