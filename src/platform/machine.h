#pragma once
// The machine as a whole.
namespace platform {

// Everything back to its state at program start: display, text layer, event
// sources and key buffer, music state and tone schedule, file channel, random
// generator. Called once before the program runs, and by tests.
void resetMachine();

}  // namespace platform
