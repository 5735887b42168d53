#include "format/format.h"

#include <cmath>
#include <cstddef>

#include "interface/vocabulary.h"

namespace korvel::veskar {

namespace {

// Digits are produced by hand so that no locale can add separators or change signs.
void appendDigits(std::string& text, uint64_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        text.push_back(digits[--count]);
    }
}

void appendGroupedDigits(std::string& text, uint64_t value) {
    // Written backwards into a buffer: 20 digits and 6 separators at most.
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    int count = 0;
    do {
        if (count != 0 && count % 3 == 0) {
            *--p = ',';
        }
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
        ++count;
    } while (value != 0);
    text.append(p, static_cast<std::size_t>(end - p));
}

}  // namespace

bool isUsableAmount(double value) {
    return std::isfinite(value) && std::fabs(value) <= kLargestAmount;
}

std::string formatMoney(double value) {
    // Shown up to 1e13, beyond the accepted amounts: equity and other sums of them go further.
    if (!std::isfinite(value) || std::fabs(value) >= 1e13) {
        return "-";
    }
    // Below 1e15 in magnitude, so the rounded count of cents always fits an int64.
    const auto cents = static_cast<int64_t>(std::round(value * 100));
    const bool negative = cents < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);

    std::string text;
    if (negative) {
        text.push_back('-');
    }
    appendGroupedDigits(text, magnitude / 100);
    const auto remainder = static_cast<char>(magnitude % 100);
    const char tail[3] = {'.', static_cast<char>('0' + remainder / 10),
                          static_cast<char>('0' + remainder % 10)};
    text.append(tail, sizeof tail);
    return text;
}

std::string formatPercent(double fraction) {
    if (!std::isfinite(fraction) || fraction <= 0) {
        return "0%";
    }
    const double percent = std::floor(fraction * 100 + 1e-9);
    // Beyond the int64 range the text is pinned to its largest value instead of overflowing.
    constexpr double limit = 9223372036854775808.0;
    const uint64_t whole = percent >= limit ? (uint64_t{1} << 63) - 1
                                            : static_cast<uint64_t>(static_cast<int64_t>(percent));
    std::string text;
    appendDigits(text, whole);
    text.push_back('%');
    return text;
}

std::string formatShareBeside(double fraction, double limit) {
    constexpr double kOnePoint = 0.01;
    if (!(limit > 0) || !(fraction > 0) || !std::isfinite(fraction) || !std::isfinite(limit) ||
        std::fabs(fraction - limit) >= kOnePoint || std::fabs(fraction - limit) <= 1e-9) {
        return formatPercent(fraction);
    }
    // In tenths of a point, kept on the side of the limit the share is.
    const double limitTenths = std::round(limit * 1000);
    double tenths = std::round(fraction * 1000);
    if (fraction > limit && tenths <= limitTenths) {
        tenths = limitTenths + 1;
    } else if (fraction < limit && tenths >= limitTenths) {
        tenths = limitTenths - 1;
    }
    const auto whole = static_cast<uint64_t>(tenths);
    std::string text;
    appendDigits(text, whole / 10);
    text.push_back('.');
    text.push_back(static_cast<char>('0' + whole % 10));
    text.push_back('%');
    return text;
}

std::string formatDuration(int64_t seconds) {
    if (seconds < kSecondsPerMinute) {
        return "<1m";
    }
    const int64_t hours = seconds / kSecondsPerHour;
    const int64_t minutes = (seconds % kSecondsPerHour) / kSecondsPerMinute;
    std::string text;
    if (hours != 0) {
        appendDigits(text, static_cast<uint64_t>(hours));
        text.append("h ");
    }
    appendDigits(text, static_cast<uint64_t>(minutes));
    text.push_back('m');
    return text;
}

}  // namespace korvel::veskar
