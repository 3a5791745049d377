// SPDX-License-Identifier: GPL-3.0-or-later
// Music strings and tones, queued one after another on the host clock.
#include "platform/sound.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/number_forms.h"
#include "platform/poll_gate.h"
#include "platform/program_exit.h"
#include "platform/quoted_input.h"

namespace platform {

namespace {

// Octave 6, C to B, in Hz.
constexpr int OCTAVE_SIX[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};
constexpr int NOTE_SEMITONE['G' - 'A' + 1] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
constexpr int64_t WAIT_SLICE = 1000;                                  // events keep being polled while a tone sounds
// Either argument of sound fits 16 bits; a bigger frequency would not even fit an int.
constexpr float MAX_SOUND_ARGUMENT = 65535;

MusicState music;
int64_t queueEnd = 0;  // host time at which the last scheduled sound ends

// Reads a decimal number at `pos`; false when there is none.
bool readNumber(const std::string& text, size_t& pos, int& value) {
    size_t start = pos;
    long v = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        v = std::min(v * 10 + (text[pos] - '0'), 100000L);
        ++pos;
    }
    value = static_cast<int>(v);
    return pos > start;
}

[[noreturn]] void badMusic(const std::string& text, const std::string& what) {
    fail("bad music string " + quotedInput(text) + ": " + what);
}

int numberArgument(const std::string& text, size_t& pos, char command, int low, int high) {
    int value = 0;
    if (!readNumber(text, pos, value) || value < low || value > high)
        badMusic(text, std::string(1, command) + " needs a number from " + std::to_string(low) + " to " +
                           std::to_string(high));
    return value;
}

// A note's or rest's own length when digits follow it, else the current one.
int noteLength(const MusicState& state, const std::string& text, size_t& pos, char command) {
    if (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
        return numberArgument(text, pos, command, 1, 64);
    return state.length;
}

Note makeNote(const MusicState& state, int frequency, int length) {
    int units = 96000 / (length * state.tempo);
    int sounding = units;
    if (state.articulation == Articulation::Normal) sounding = units * 7 / 8;
    if (state.articulation == Articulation::Staccato) sounding = units * 3 / 4;
    if (frequency == 0) sounding = 0;
    return Note{frequency, sounding, units - sounding};
}

void schedule(int frequency, int64_t start, int64_t end) {
    if (end > start) host().scheduleTone(frequency, start, end);
}

// Queues a tone of `units` followed by `silentUnits` of silence; returns its end.
int64_t queueSound(int frequency, int units, int silentUnits) {
    int64_t now = host().now();
    int64_t start = std::max(queueEnd, now);
    if (now > queueEnd && now - queueEnd <= host().toneCatchUp()) start = queueEnd;
    int64_t toneEnd = start + units * MICROS_PER_UNIT;
    int64_t end = toneEnd + silentUnits * MICROS_PER_UNIT;
    schedule(frequency, start, toneEnd);
    schedule(0, toneEnd, end);
    if (PollObserver* observer = pollGate.observer) observer->toneQueued(frequency, units, silentUnits);
    queueEnd = std::max(queueEnd, end);
    return end;
}

// A wait the observer forces (a playback): exactly `iterations` polls, the last
// at the sound's end (on a real clock the recorded run polled as often as its
// sleeps allowed).
void waitPolling(int64_t end, uint64_t iterations) {
    for (uint64_t i = 1; i <= iterations; ++i) {
        if (i < iterations)
            host().sleepUntil(std::min(end, host().now() + WAIT_SLICE));
        else
            while (host().now() < end) host().sleepUntil(end);
        pollEvents();
    }
}

// Foreground mode: back only when the sound has ended, polling all the while.
void waitUntil(int64_t end) {
    const uint64_t start = pollPoint();
    if (PollObserver* observer = pollGate.observer) {
        if (const uint64_t forced = observer->waitBegins(start)) {
            waitPolling(end, forced);
            observer->waitEnds(start, forced);
            return;
        }
    }
    uint64_t iterations = 0;
    do {
        host().sleepUntil(std::min(end, host().now() + WAIT_SLICE));
        pollEvents();
        ++iterations;
    } while (host().now() < end);
    if (PollObserver* observer = pollGate.observer) observer->waitEnds(start, iterations);
}

void finish(int64_t end) {
    if (music.foreground)
        waitUntil(end);
    else
        pollEvents();
}

}  // namespace

int noteFrequency(int semitone, int octave) {
    // Flats of C and sharps of B reach into the neighbouring octave.
    int index = octave * 12 + semitone;
    int oct = index >= 0 ? index / 12 : -((11 - index) / 12);
    int note = index - oct * 12;
    int shift = 6 - oct;
    int64_t base = OCTAVE_SIX[note];
    if (shift <= 0) return static_cast<int>(base << -shift);
    // Nearest whole Hz, halves upward.
    return static_cast<int>((base * 2 + (int64_t{1} << shift)) >> (shift + 1));
}

std::vector<Note> parseMml(MusicState& state, const std::string& text) {
    std::vector<Note> notes;
    size_t pos = 0;
    while (pos < text.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos++])));
        switch (c) {
        case ' ':
            break;
        case 'M': {
            char mode = pos < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos]))) : 0;
            ++pos;
            if (mode == 'F')
                state.foreground = true;
            else if (mode == 'B')
                state.foreground = false;
            else if (mode == 'S')
                state.articulation = Articulation::Staccato;
            else if (mode == 'N')
                state.articulation = Articulation::Normal;
            else if (mode == 'L')
                state.articulation = Articulation::Legato;
            else
                badMusic(text, "M must be followed by F, B, S, N or L");
            break;
        }
        case 'O':
            state.octave = numberArgument(text, pos, c, 0, 6);
            break;
        case 'L':
            state.length = numberArgument(text, pos, c, 1, 64);
            break;
        case 'T':
            state.tempo = numberArgument(text, pos, c, 1, 255);
            break;
        case '<':
            if (state.octave > 0) --state.octave;
            break;
        case '>':
            if (state.octave < 6) ++state.octave;
            break;
        case 'R':
            notes.push_back(makeNote(state, 0, noteLength(state, text, pos, c)));
            break;
        default: {
            if (c < 'A' || c > 'G') badMusic(text, std::string("unknown command '") + c + "'");
            int semitone = NOTE_SEMITONE[c - 'A'];
            if (pos < text.size() && text[pos] == '-') {
                --semitone;
                ++pos;
            } else if (pos < text.size() && (text[pos] == '#' || text[pos] == '+')) {
                ++semitone;
                ++pos;
            }
            int length = noteLength(state, text, pos, c);
            notes.push_back(makeNote(state, noteFrequency(semitone, state.octave), length));
        }
        }
    }
    return notes;
}

int toneUnits(float duration) {
    // Single precision as the caller's variables are; halves go to the even neighbour.
    float units = duration * 22.0f;
    return static_cast<int>(std::nearbyint(units));
}

void playMml(const std::string& text) {
    std::vector<Note> notes = parseMml(music, text);
    int64_t end = host().now();
    for (const Note& note : notes) end = queueSound(note.frequency, note.soundUnits, note.silentUnits);
    if (notes.empty()) {
        pollEvents();
        return;
    }
    finish(end);
}

void sound(float frequency, float duration) {
    if (!(frequency >= 0 && frequency <= MAX_SOUND_ARGUMENT))
        fail("bad sound frequency " + numberPlainForm(frequency) + " (0 to 65535 Hz)");
    if (!(duration >= 0 && duration <= MAX_SOUND_ARGUMENT))
        fail("bad sound duration " + numberPlainForm(duration) + " (0 to 65535 ticks)");
    int units = toneUnits(duration);
    if (units == 0) {
        pollEvents();
        return;
    }
    int hz = static_cast<int>(std::nearbyint(frequency));
    finish(queueSound(hz, units, 0));
}

const MusicState& musicState() { return music; }

void resetSound() {
    music = MusicState{};
    queueEnd = 0;
}

}  // namespace platform
