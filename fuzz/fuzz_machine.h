// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every fuzz target shares: a headless host for the machine layer's
// poll points, and the rule that an error report (platform::ProgramError) is
// an expected outcome of bad input. Anything else that escapes, a crash, a
// hang, a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/hosts/headless_host.h"
#include "platform/machine.h"
#include "platform/program_exit.h"

namespace fuzz {

// The machine as at program start, on a headless host that lives for the whole run.
inline void freshMachine() {
    static platform::HeadlessHost host("2026-12-21");
    platform::setHost(&host);
    platform::resetMachine();
}

inline std::string bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A broken property: say which and stop, so libFuzzer keeps the input.
[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "property broken: %s\n", what.c_str());
    std::abort();
}

inline void require(bool ok, const std::string& what) {
    if (!ok) broken(what);
}

}  // namespace fuzz
