/*
 * Formats through std::to_chars, which ignores the locale; grouping works on the digits of the
 * absolute value, and the sign is put back last.
 */
#include "text/number_text.h"

#include <charconv>
#include <cmath>

namespace korvel::veskar::sim {

std::string shortestNumber(double value) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

std::string groupedNumber(double value, int decimals) {
    if (!std::isfinite(value)) {
        return shortestNumber(value);
    }
    char buf[128];
    auto result =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, decimals);
    std::string digits(buf, result.ptr);
    size_t point = digits.find('.');
    size_t whole = point == std::string::npos ? digits.size() : point;
    std::string out;
    for (size_t i = 0; i < whole; ++i) {
        // For 1234567 whole is 7, so commas go before indexes 1 and 4: 1,234,567.
        if (i > 0 && (whole - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    out += digits.substr(whole);
    // A value rounded to zero loses its minus: -0.001 with 2 decimals gives 0.00.
    bool zero = out.find_first_not_of("0.,") == std::string::npos;
    return (std::signbit(value) && !zero ? "-" : "") + out;
}

}  // namespace korvel::veskar::sim
