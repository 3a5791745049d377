// SPDX-License-Identifier: GPL-3.0-or-later
// The forms in which the machine writes numbers: on the screen, in files and
// in its error reports.
#include "platform/number_forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/program_exit.h"

namespace platform {

namespace {

// The digits of |value| with at most `precision` (7 to 9) significant digits:
// whole values without a point, fractions without a leading zero however small
// they are, and the exponent form (mantissa, "E", sign, two digits) from
// 10,000,000 up.
std::string magnitudeDigits(float value, int precision = 7) {
    double a = std::fabs(static_cast<double>(value));
    if (a == 0) return "0";
    // Whole values below 10,000,000 have at most 7 digits: all of them, as they are.
    if (a < 1e7 && a == std::floor(a)) return std::to_string(static_cast<long>(a));
    if (std::isinf(a)) return "INF";
    if (std::isnan(a)) return "NAN";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);  // d.dddddde+XX, rounded to `precision` digits
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, precision - 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int exponent = std::atoi(buf + precision + 2);
    int significant = static_cast<int>(digits.size());
    if (exponent <= 6) {
        if (exponent >= 0) {
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
            while (static_cast<int>(whole.size()) < exponent + 1) whole += '0';
            std::string fraction = significant > exponent + 1 ? digits.substr(exponent + 1) : "";
            return fraction.empty() ? whole : whole + "." + fraction;
        }
        return "." + std::string(-exponent - 1, '0') + digits;
    }
    std::string out(1, digits[0]);
    if (significant > 1) out += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E+%02d", exponent);
    return out + tail;
}

}  // namespace

std::string numberDisplayForm(float value) {
    // Whole values below 10,000,000 (the menus show one on every pass) are put
    // together in place: at most nine characters, no allocation.
    const float a = std::fabs(value);
    if (a < 1e7f && a == std::floor(a)) {
        char buf[12];
        char* end = buf + sizeof buf;
        char* p = end;
        *--p = ' ';
        auto n = static_cast<long>(a);
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        *--p = value < 0 ? '-' : ' ';
        return std::string(p, end);
    }
    return (value < 0 ? "-" : " ") + magnitudeDigits(value) + " ";
}

std::string numberPlainForm(float value) { return (value < 0 ? "-" : "") + magnitudeDigits(value); }

std::string numberExactForm(float value) {
    if (value == 0 && std::signbit(value)) return "-0";  // the plain form drops the sign of zero
    std::string form = numberPlainForm(value);
    // Nine significant digits tell every single-precision value apart.
    for (int precision = 8; precision <= 9 && std::strtof(form.c_str(), nullptr) != value; ++precision)
        form = (value < 0 ? "-" : "") + magnitudeDigits(value, precision);
    return form;
}

std::string formattedField(const std::string& format, float value) {
    for (char c : format)
        if (c != '#') fail("printFormatted: the format \"" + format + "\" holds something other than #");
    if (format.empty()) fail("printFormatted: the format is empty");
    // Halves go away from zero; a value that rounds to zero shows no sign.
    double whole = std::round(static_cast<double>(value));
    if (whole == 0) whole = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    std::string digits = buf;
    size_t width = format.size();
    if (digits.size() > width) return "%" + digits;
    return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace platform
