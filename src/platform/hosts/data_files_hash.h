// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hash of both data files that a replay's end line carries, the same on
// the desktop and in the page, so that a recording made on one checks on the other.
#include <cstdint>

namespace platform {

// Both data files in the current folder as the run left them (or their
// absence), as one 64-bit hash.
uint64_t dataFilesHash();

}  // namespace platform
