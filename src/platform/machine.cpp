// The whole machine back to its state at program start.
#include "platform/machine.h"

#include "platform/display.h"
#include "platform/events.h"
#include "platform/misc.h"
#include "platform/record_file.h"
#include "platform/sound.h"

namespace platform {

void resetMachine() {
    abandonOutput();
    closeFile();
    resetDisplay();  // the text layer with it
    resetEvents();
    resetSound();
    resetRandom();
}

}  // namespace platform
