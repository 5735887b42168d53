// The text forms of single stored values: whole numbers, millionths, flags and escaped texts.
#include "store/stored_text.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace korvel::veskar {

namespace {

bool isSpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Both letter cases are read although escapeStoredText writes upper case only; -1 marks a byte
// that is no hex digit.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

constexpr auto microUnitsPerUnit = static_cast<double>(kMicroUnitsPerUnit);

}  // namespace

// Written by hand: the text format must not depend on the process locale.
std::string storedIntegerText(int64_t value) {
    // The longest magnitude, 2^63, has 19 digits, so the buffer cannot overflow; the sign goes
    // straight into the text.
    char digits[24];
    std::size_t count = 0;
    // Work on the magnitude as unsigned so that the lowest int64 has a magnitude too.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // The body runs once even for zero, which gives "0" rather than an empty text. Digits come out
    // lowest first (-120 leaves 0, 2, 1), so the loop below reads them backwards.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::string text;
    text.reserve(count + 1);
    if (value < 0) {
        text.push_back('-');
    }
    while (count > 0) {
        text.push_back(digits[--count]);
    }
    return text;
}

std::string escapeStoredText(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the control byte
        // test; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // '%' is escaped too, so that a literal "%3D" in a text comes back as itself; ';' and '='
        // would otherwise end a value or key: "a=b" becomes "a%3Db".
        if (byte <= 0x1F || byte == '%' || byte == ';' || byte == '=' || byte == 0x7F) {
            escaped.push_back('%');
            escaped.push_back(hexDigits[byte >> 4]);
            escaped.push_back(hexDigits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

bool unescapeStoredText(std::string_view text, std::string& out) {
    // Built aside, so a malformed escape leaves out as it was.
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            plain.push_back(text[i]);
            continue;
        }
        // An escape needs three bytes from its '%': "ab%4" has only two left and is refused.
        if (text.size() - i < 3) {
            return false;
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        plain.push_back(static_cast<char>(static_cast<unsigned char>(high * 16 + low)));
        i += 2;
    }
    out = std::move(plain);
    return true;
}

std::string formatMicroUnits(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    const double micro = std::round(value * microUnitsPerUnit);
    // 2^63 is exact as a double; anything at or beyond it (or below -2^63) has no int64.
    constexpr double limit = 9223372036854775808.0;
    // Tested before the cast, since converting a double outside int64's range is undefined; this
    // also catches a product that overflowed to infinity.
    if (!(micro >= -limit && micro < limit)) {
        return "0";
    }
    return storedIntegerText(static_cast<int64_t>(micro));
}

bool parseMicroUnits(std::string_view text, double& out) {
    int64_t micro = 0;
    if (!parseStoredInteger(text, std::numeric_limits<int64_t>::min(),
                            std::numeric_limits<int64_t>::max(), micro)) {
        return false;
    }
    out = static_cast<double>(micro) / microUnitsPerUnit;
    return true;
}

// A figure beyond the bound is refused, not clamped: with mostMicros 5000000, "-5000000" reads as
// -5.0 and "5000001" fails.
bool parseMicroUnits(std::string_view text, int64_t mostMicros, double& out) {
    int64_t micro = 0;
    if (!parseStoredInteger(text, -mostMicros, mostMicros, micro)) {
        return false;
    }
    out = static_cast<double>(micro) / microUnitsPerUnit;
    return true;
}

// Exact match only: an empty text, "01" or " 1" is refused, though parseStoredInteger would take
// the last two.
bool parseStoredFlag(std::string_view text, bool& out) {
    if (text == "0") {
        out = false;
        return true;
    }
    if (text == "1") {
        out = true;
        return true;
    }
    return false;
}

// Leading spaces, one sign and leading zeros are accepted, but any other byte after them fails,
// trailing spaces included. On failure out is untouched.
bool parseStoredInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out) {
    std::size_t i = 0;
    while (i < text.size() && isSpaceByte(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return false;
    }
    // The magnitude may reach 2^63 for the lowest int64.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Checks before multiplying that the next step stays within limit. For a positive number
        // at 922337203685477580, digit 7 passes, while 8 lowers the quotient to 922337203685477579
        // and is refused.
        if (magnitude > (limit - digit) / 10) {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned, because 2^63 has no positive int64 to negate.
    const int64_t value =
        negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < minimum || value > maximum) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace korvel::veskar
