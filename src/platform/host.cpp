// The host the machine layer runs on.
#include "platform/host.h"

#include "platform/program_exit.h"

namespace platform {

namespace {
Host* current = nullptr;
}

void setHost(Host* host) { current = host; }

Host& host() {
    if (!current) fail("no host to run on");
    return *current;
}

}  // namespace platform
