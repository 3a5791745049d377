// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The forms of a number: as the text layer prints it, plain for files and
// reports, and in a field of printFormatted. Above program_exit only, so that
// the text layer, the events and the files can all use them.
#include <string>

namespace platform {

// " 3 ", "-5 ", " .5 ": the display form of a number.
std::string numberDisplayForm(float value);
// The same without the sign space and the trailing space: "3", "-5", ".5".
std::string numberPlainForm(float value);
// The plain form, with as many more digits as it takes to read back as the
// same value (the plain form itself for every value of 7 digits or fewer).
std::string numberExactForm(float value);
// printFormatted's field: right-aligned, "%" before a value that does not fit.
std::string formattedField(const std::string& format, float value);

}  // namespace platform
