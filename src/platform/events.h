#pragma once
// Event sources (keys 1 to 31 and the one-second timer), their delivery at
// poll points, the 16-entry keyboard buffer read by `inkey`, and the two
// whole-program services `endProgram` and the machine half of clearVariables.
#include <cstdint>
#include <string>

namespace platform {

constexpr int KEY_F1 = 1;
constexpr int KEY_F5 = 5;
constexpr int KEY_F10 = 10;
constexpr int KEY_UP = 11;
constexpr int KEY_LEFT = 12;
constexpr int KEY_RIGHT = 13;
constexpr int KEY_DOWN = 14;
constexpr int KEY_STOP = 30;
constexpr int KEY_HELP = 31;

constexpr int KEY_BUFFER_SIZE = 16;

using Handler = void (*)();

struct EventSource {
    Handler handler = nullptr;
    bool on = false;
    bool held = false;
    bool pending = false;
};

void onKey(int key, Handler handler);
void keyOn(int key);
void keyStop(int key);
void keyOff(int key);
void onTimer(float seconds, Handler handler);
void timerOn();
void timerStop();
void timerOff();

// Runs at most one waiting handler; takes the host's input first.
void pollEvents();
// Next key of the buffer, or "" at once. Each call lasts 100 microseconds.
std::string inkey();
// One pass of an empty delay loop: 100 microseconds, then a poll.
void idlePass();
// A counted delay loop of idle passes, counted in single precision as the
// program's loops count: for index = index to last, one pass each, index
// stepped by 1 (from 2^24 on the step no longer moves it and the loop does not
// end). Whatever runs inside it sees index as that loop would have it; on a
// virtual clock the passes at which nothing can fall due are counted at once.
void delayLoop(float& index, const float& last);

// The machine half of clearVariables: every event source off and without a
// handler, nothing queued, the file closed, the window mapping removed.
void resetMachineState();
// Closes the open file and ends the program at once; the screen stays.
[[noreturn]] void endProgram();

// --- host side ---------------------------------------------------------
// A physical key press as the host reports it: its event number (0 for keys
// with none, such as RETURN or ESC) and the characters `inkey` returns for it
// when no event takes it.
struct KeyPress {
    int eventNumber = 0;
    std::string text;
};

// Key names used by scripts and hosts: RETURN, ESC, SPACE, LEFT, RIGHT, UP,
// DOWN, F1..F10, STOP, HELP (in any case), or one printable ASCII character.
// false when unknown. Keys without characters (F1..F10, STOP, HELP) type nothing.
bool keyPressForName(const std::string& name, KeyPress& out);

// Routes a press as the machine would: taken by its event when that is on or
// held, else queued in the keyboard buffer (dropped when the buffer is full).
void hostPress(const KeyPress& press);

// A tick of the timer as a replay brings it: taken as a tick of the clock
// would be; false when the timer is off.
bool hostTimerTick();

// How many poll points (pollEvents calls) the run has passed, and whether it
// ended inside the host's part of the last one.
uint64_t pollPoint();
bool endedInHostPoll();

// For tests.
const EventSource& eventSource(int key);  // 1..31
const EventSource& timerSource();
int keyBufferCount();
void resetEvents();

}  // namespace platform
