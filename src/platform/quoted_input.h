// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Outside input as a report quotes it. Above sjis: a whole Shift-JIS character
// is shown as itself.
#include <string>

namespace platform {

// Outside input (a data-file field, a script line, an option value) as a
// report quotes it: between double quotes, printable ASCII and whole Shift-JIS
// characters as they are, any other byte as \xNN, cut after about 60 columns
// with "..." after the closing quote. A huge or hostile input neither floods
// the report nor reaches the terminal raw.
std::string quotedInput(const std::string& text);
// A path or a name from outside shown the same way without quotes; a long one
// keeps its start and its end (the file's own name) around "...".
std::string shownInput(const std::string& text);

}  // namespace platform
