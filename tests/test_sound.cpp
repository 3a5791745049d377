// SPDX-License-Identifier: GPL-3.0-or-later
// Music strings, tones and their timing on the host clock.
#include <cmath>
#include <tuple>
#include <vector>

#include "machine_fixture.h"
#include "platform/events.h"
#include "platform/sound.h"
#include "platform/machine.h"

namespace {

using namespace platform;

// Music and tones are counted in these units, 400 to the second: a quarter note at tempo 120 is
// 200 units, or 500000 microseconds.
constexpr int64_t UNIT = MICROS_PER_UNIT;

// Kept at file level because the timer handlers are plain functions. The tests that use it set it
// to 0 first.
int ticks = 0;
void countTick() { ++ticks; }
// Sounds a tone of 22 units, or 55 ms, from inside the timer handler, possibly while music is
// still playing.
void beepInHandler() {
    ++ticks;
    sound(1000, 1);
}

using SoundTest = MachineFixture;

// The tones the host was given, silence parts included, as (Hz, start, end).
std::vector<std::tuple<int, int64_t, int64_t>> toneList(const HeadlessHost& host) {
    std::vector<std::tuple<int, int64_t, int64_t>> out;
    for (const ToneRecord& t : host.tones()) out.emplace_back(t.frequency, t.start, t.end);
    return out;
}

TEST(NoteFrequency, OctaveSixTableHalvedAndRoundedHalvesUp) {
    // Each octave below 6 halves the table's value once more. C in octave 1 is 4186 / 32 = 130.8,
    // which gives 131.
    const struct {
        int semitone, octave, hz;
    } cases[] = {
        {0, 6, 4186},
        {11, 6, 7902},
        {0, 1, 131},
        {5, 1, 175},
        {7, 1, 196},
        {10, 0, 117},
        {9, 4, 1760},
        {9, 0, 110},
        {1, 3, 554},
        {4, 2, 330},
        // 4978 / 64 = 77.78, 6645 / 16 = 415.3, 7459 / 64 = 116.5 (halves up)
        {3, 0, 78},
        {8, 2, 415},
        // A flat of C is the B below; a sharp of B the C above.
        {-1, 1, 123},
        {12, 1, 262},
    };
    for (const auto& c : cases)
        EXPECT_EQ(noteFrequency(c.semitone, c.octave), c.hz) << c.semitone << " in octave " << c.octave;
}

TEST(ParseMml, NoteLengthsFromLengthTempoAndArticulation) {
    // A note lasts 96000 / (tempo * length) units, truncated. Staccato sounds 3/4 of that, normal
    // 7/8 and legato all of it, and the silence is what remains. At T120L8 the note has 96000 /
    // 960 = 100 units, so MS gives 75 and 25. A number after the note, as in G16, replaces the set
    // length for that note.
    const struct {
        const char* mml;
        int frequency, sound, silent;
    } cases[] = {
        {"T120L8MSC", 1047, 75, 25},  // default octave 4: 4186 / 4 = 1046.5
        {"T120L4MSO1G", 196, 150, 50}, {"T120L4MNO1G", 196, 175, 25}, {"T120L4MLO1G", 196, 200, 0},
        {"T120O1G16", 196, 43, 7},    // 96000 / 1920 = 50 units, 7/8 truncated
        {"T150L4O2C", 262, 140, 20},  // 96000 / 600 = 160
        {"T97L3O2C", 262, 287, 42},   // 96000 / 291 = 329 (truncated)
        {"O0B-", 117, 175, 25},        {"O1F#", 185, 175, 25},        {"O1F+", 185, 175, 25},
    };
    for (const auto& c : cases) {
        // A new state for each string, so that one case's tempo or octave does not carry over.
        // Strings that leave these out get octave 4, quarter notes and tempo 120.
        MusicState state;
        std::vector<Note> notes = parseMml(state, c.mml);
        ASSERT_EQ(notes.size(), 1u) << c.mml;
        EXPECT_EQ(notes[0].frequency, c.frequency) << c.mml;
        EXPECT_EQ(notes[0].soundUnits, c.sound) << c.mml;
        EXPECT_EQ(notes[0].silentUnits, c.silent) << c.mml;
    }
}

TEST(ParseMml, StateCommandsPersistAndPlayNothing) {
    MusicState state;
    EXPECT_TRUE(parseMml(state, "MFO1L8T120MS").empty());
    EXPECT_EQ(state.octave, 1);
    EXPECT_EQ(state.length, 8);
    EXPECT_EQ(state.tempo, 120);
    EXPECT_EQ(state.articulation, Articulation::Staccato);
    EXPECT_TRUE(state.foreground);
    // Octave changes take effect between the notes of one string: B flat sounds in octave 0 and F
    // in octave 1, and the last octave named is the one that stays.
    std::vector<Note> notes = parseMml(state, "O0B-O1FO0B-O1F");
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].frequency, 117);
    EXPECT_EQ(notes[1].frequency, 175);
    EXPECT_EQ(state.octave, 1);
    parseMml(state, "MB");
    EXPECT_FALSE(state.foreground);
}

TEST(ParseMml, MalformedStringsStopTheProgram) {
    // The numbers lie just outside their ranges: octave 7, lengths 0 and 65, tempo 0. The rest are
    // an O without its number, an unknown letter after M and letters that are no command.
    for (const char* bad : {"O7", "O", "L0", "L65", "T0", "MX", "H", "C0", "C65", "X"}) {
        MusicState state;
        EXPECT_THROW(parseMml(state, bad), ProgramError) << bad;
    }
}

TEST(ToneUnits, DurationTimesTwentyTwoRoundedHalvesToEven) {
    // 0.02 * 22 = 0.44 gives 0 and 0.03 * 22 = 0.66 gives 1. Rounding halves up would turn the
    // 16.5 of duration 0.75 into 17 instead of 16.
    const struct {
        float duration;
        int units;
    } cases[] = {
        {0.3f, 7},
        {0.1f, 2},
        {1.0f, 22},
        {0.0f, 0},
        {0.02f, 0},
        {0.03f, 1},
        {2.5f, 55},
        // 0.25 * 22 = 5.5 and 0.75 * 22 = 16.5 exactly: halves go to the even neighbour.
        {0.25f, 6},
        {0.75f, 16},
        {0.125f, 3},
        {1.25f, 28},
    };
    for (const auto& c : cases) EXPECT_EQ(toneUnits(c.duration), c.units) << c.duration;
}

TEST_F(SoundTest, StartsInTheMachinesMusicState) {
    const MusicState& m = musicState();
    EXPECT_EQ(m.octave, 4);
    EXPECT_EQ(m.length, 4);
    EXPECT_EQ(m.tempo, 120);
    EXPECT_EQ(m.articulation, Articulation::Normal);
    EXPECT_TRUE(m.foreground);
}

TEST_F(SoundTest, TitleTuneStaccatoEighthsLastOneSecond) {
    playMml("MFO1L8T120MS");
    EXPECT_EQ(host.now(), 0);
    playMml("CGCG");
    // Four eighths of 100 units each make 400 units. In the foreground playMml returns only when
    // the last silence is over.
    EXPECT_EQ(host.now(), 1000000);
    std::vector<std::tuple<int, int64_t, int64_t>> expected;
    int64_t t = 0;
    for (int hz : {131, 196, 131, 196}) {
        expected.emplace_back(hz, t, t + 75 * UNIT);
        // The silent part is a record of its own with frequency 0, so each staccato note adds two
        // records.
        expected.emplace_back(0, t + 75 * UNIT, t + 100 * UNIT);
        t += 100 * UNIT;
    }
    EXPECT_EQ(toneList(host), expected);
    // The state persists: "L4G" is a staccato quarter G in octave 1.
    playMml("L4G");
    // A quarter is 200 units, or 500 ms: 150 sounding (375 ms) and 50 silent (125 ms).
    EXPECT_EQ(host.now(), 1500000);
    auto last = toneList(host);
    ASSERT_EQ(last.size(), 10u);
    EXPECT_EQ(last[8], std::make_tuple(196, 1000000, 1375000));
    EXPECT_EQ(last[9], std::make_tuple(0, 1375000, 1500000));
}

TEST_F(SoundTest, SoundPlaysItsUnitsAndWaitsForTheirEnd) {
    const struct {
        float frequency, duration;
        int64_t micros;
    } cases[] = {{2000, 0.3f, 17500}, {200, 0.1f, 5000}, {440, 1, 55000}};
    // The durations become 7, 2 and 22 units of 2500 microseconds each.
    for (const auto& c : cases) {
        int64_t start = host.now();
        sound(c.frequency, c.duration);
        EXPECT_EQ(host.now() - start, c.micros) << c.duration;
        ASSERT_FALSE(host.tones().empty());
        const ToneRecord& t = host.tones().back();
        EXPECT_EQ(t.frequency, static_cast<int>(c.frequency));
        EXPECT_EQ(t.start, start);
        EXPECT_EQ(t.end, start + c.micros);
    }
}

TEST_F(SoundTest, DurationOfZeroUnitsPlaysNothingAndTakesNoTime) {
    // 0.02 * 22 rounds to 0 units, so this is treated just like the plain 0 below.
    sound(2000, 0.02f);
    sound(2000, 0);
    EXPECT_EQ(host.now(), 0);
    EXPECT_TRUE(host.tones().empty());
}

TEST_F(SoundTest, BackgroundModeQueuesTonesBackToBackAndReturnsAtOnce) {
    // Legato leaves no silent part, so the two notes add two records and not four. They run from 0
    // to 1 s on the host's clock while the call itself takes no time.
    playMml("MBT120L4MLO1CC");
    EXPECT_EQ(host.now(), 0);
    sound(500, 1);
    EXPECT_EQ(host.now(), 0);
    auto tones = toneList(host);
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[1], std::make_tuple(131, 500000, 1000000));
    EXPECT_EQ(tones[2], std::make_tuple(500, 1000000, 1055000));
    // Back to foreground: the next sound starts after the queue and waits for its own end.
    playMml("MF");
    sound(600, 1);
    // The queue ended at 1055000, and the new tone adds 22 units, or 55000.
    EXPECT_EQ(host.now(), 1110000);
}

TEST_F(SoundTest, ToneAfterAPauseStartsNow) {
    sound(500, 1);
    for (int i = 0; i < 1000; ++i) idlePass();
    sound(500, 1);
    ASSERT_EQ(host.tones().size(), 2u);
    // The first tone ended at 55000 and the 1000 idle passes took 100 microseconds each. A tone is
    // joined to the one before only if that one has not yet ended, or ended within the host's
    // catch-up.
    EXPECT_EQ(host.tones()[1].start, 55000 + 100000);
}

// A real clock wakes up late: each wait for a tone's end overshoots by 1 ms.
class LateWakingHost : public platform::HeadlessHost {
public:
    explicit LateWakingHost(int64_t catchUp) : HeadlessHost("2026-12-21"), catchUp_(catchUp) {}
    // The clock really moves to the later time, so every caller that waits finds itself 1 ms
    // behind.
    void sleepUntil(int64_t when) override { HeadlessHost::sleepUntil(when + 1000); }
    // How late a tone may be and still be given the end of the previous tone as its start.
    int64_t toneCatchUp() override { return catchUp_; }

private:
    int64_t catchUp_;
};

TEST_F(SoundTest, LateWakeUpsDoNotStretchARunOfTonesWithinTheHostsCatchUp) {
    const int64_t run = 380 * 5000;  // 380 tones of 5 ms
    const struct {
        int64_t catchUp;
        bool exact;
    } cases[] = {
        {5000, true},  // every tone starts where the one before it ended
        {0, false},    // without the allowance each tone starts late, as on a virtual clock
        {200, false},  // an allowance shorter than the delay changes nothing
    };
    for (const auto& c : cases) {
        LateWakingHost late(c.catchUp);
        platform::setHost(&late);
        // The new host's clock starts again, so the end of the last case's tones must be forgotten
        // or the first tone here would be queued after it.
        resetSound();
        for (int i = 0; i < 380; ++i) sound(1000, 0.1f);
        ASSERT_EQ(late.tones().size(), 380u);
        const int64_t length = late.tones().back().end - late.tones().front().start;
        if (c.exact) {
            EXPECT_EQ(length, run);
            // The delays do not add up: after 380 tones the clock is at most one overshoot behind.
            EXPECT_LE(late.now(), run + 1000);
            for (size_t i = 1; i < late.tones().size(); ++i)
                ASSERT_EQ(late.tones()[i].start, late.tones()[i - 1].end) << i;
        } else {
            // Each of the 379 joins between tones adds its own 1 ms. An allowance of 200
            // microseconds is below that delay, so it acts like none.
            EXPECT_GE(length, run + 379 * 1000) << c.catchUp;
        }
    }
    // The late hosts are gone with their loop passes, so the machine has to point at the fixture's
    // host again.
    platform::setHost(&host);
}

TEST_F(SoundTest, EventsArePolledWhileAToneSounds) {
    ticks = 0;
    onTimer(1, countTick);
    timerOn();
    playMml("T60L1MLC");  // 96000 / 60 = 1600 units = 4 s
    EXPECT_EQ(host.now(), 4000000);
    // The ticks fall at 1, 2, 3 and 4 s, and the one at the very end of the note still counts.
    EXPECT_EQ(ticks, 4);
}

TEST_F(SoundTest, AToneSoundedInsideAHandlerFollowsTheMusicItInterrupted) {
    ticks = 0;
    onTimer(1, beepInHandler);
    timerOn();
    // 96000 / (60 * 2) = 800 units. The handler runs at 1 s, its tone is queued from 2000000 to
    // 2055000, and playMml gets control back only when the handler has waited for that end.
    playMml("T60L2MLC");  // 2 s
    EXPECT_EQ(host.now(), 2055000) << "the handler at 1 s waited for its own tone after the music";
    EXPECT_EQ(ticks, 1);
    // The tick at 2 s came while the handler ran: it waits for the next poll.
    pollEvents();
    EXPECT_EQ(ticks, 2);
    auto tones = toneList(host);
    ASSERT_EQ(tones.size(), 3u);
    EXPECT_EQ(tones[0], std::make_tuple(1047, 0, 2000000));
    EXPECT_EQ(tones[1], std::make_tuple(1000, 2000000, 2055000));
    EXPECT_EQ(tones[2], std::make_tuple(1000, 2055000, 2110000));
}

TEST_F(SoundTest, ImpossibleArgumentsStopTheProgramNamingTheArgument) {
    // Frequencies and durations from 0 up to 65535 pass and 65536 does not. NaN and infinity are
    // refused as well.
    const struct {
        float frequency, duration;
        const char* named;
    } cases[] = {
        {-1, 1, "frequency"},  {1e10f, 1, "frequency"},  {65536, 1, "frequency"},     {NAN, 1, "frequency"},
        {440, -1, "duration"}, {440, 65536, "duration"}, {440, INFINITY, "duration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sound " << c.frequency << ", " << c.duration);
        std::string message = errorOf([&] { sound(c.frequency, c.duration); });
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
    // The arguments are checked before anything reaches the host, so a refused call leaves no
    // tone.
    EXPECT_TRUE(host.tones().empty());
    // The edges themselves are sound.
    sound(65535, 0.05f);
    // Frequency 0 is a silence that still takes its time and its record. The tone before it has
    // 0.05 * 22 = 1.1, so 1 unit, just enough to be recorded.
    sound(0, 1);
    EXPECT_EQ(host.tones().size(), 2u);
}

TEST_F(SoundTest, MusicStateSurvivesClearVariables) {
    playMml("O2L16T200MS");
    // The music state belongs to the machine and not to the game's variables, so only resetMachine
    // brings the defaults back.
    game::clearVariables();
    EXPECT_EQ(musicState().octave, 2);
    EXPECT_EQ(musicState().length, 16);
    EXPECT_EQ(musicState().tempo, 200);
    resetMachine();
    EXPECT_EQ(musicState().octave, 4);
}

}  // namespace
