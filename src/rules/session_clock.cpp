#include "rules/session_clock.h"

namespace korvel::veskar {

namespace {

constexpr int64_t secondsPerDay = 86400;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

// printf's "%0*d": zero-padded to the width, which counts the sign. Returns the end.
char* writePadded(char* out, int value, int width) {
    char digits[16];
    int count = 0;
    auto magnitude = static_cast<unsigned int>(value);
    if (value < 0) {
        magnitude = 0U - magnitude;
        *out++ = '-';
        --width;
    }
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int i = count; i < width; ++i) {
        *out++ = '0';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    return out;
}

}  // namespace

// Day and time of day are split first so that no intermediate sum can overflow,
// even for clock values at the ends of the int64 range.
int64_t tradeDayOf(int64_t now, int32_t resetSeconds) {
    const int64_t day = floorDiv(now, secondsPerDay);
    const int64_t timeOfDay = floorMod(now, secondsPerDay);
    return day + floorDiv(timeOfDay - resetSeconds, secondsPerDay);
}

int64_t secondsToNextReset(int64_t now, int32_t resetSeconds) {
    const int64_t timeOfDay = floorMod(now, secondsPerDay);
    return secondsPerDay - floorMod(timeOfDay - resetSeconds, secondsPerDay);
}

int64_t tradeDayKeptThroughRepeat(int64_t now, int32_t resetSeconds, int64_t currentDay,
                                  const int64_t* latestNow) {
    constexpr int64_t kRepeatedHour = 3600;
    const int64_t day = tradeDayOf(now, resetSeconds);
    if (day != currentDay - 1) {
        return day;
    }
    // Only the hour before the reset can be passed a second time after the reset: a reset
    // inside the repeated hour starts the day at its first occurrence, and the wall clock's
    // second pass stays on that day. A clock set back by more than the hour moves the day back.
    const bool setBack = latestNow != nullptr && *latestNow - now > kRepeatedHour;
    const bool repeated = !setBack && secondsToNextReset(now, resetSeconds) <= kRepeatedHour;
    return repeated ? currentDay : day;
}

std::string tradeDateText(int64_t tradeDay, int32_t resetSeconds) {
    // The session ends on the following calendar day unless it starts at midnight.
    const int64_t d =
        tradeDay + floorDiv(static_cast<int64_t>(resetSeconds) + secondsPerDay - 1, secondsPerDay);

    const int64_t z = d + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = era * 400 + yoe + (month <= 2 ? 1 : 0);

    // "%04d-%02d-%02d" of the values as int, written by hand: this runs on every evaluation.
    char buffer[48];
    char* end = writePadded(buffer, static_cast<int>(year), 4);
    *end++ = '-';
    end = writePadded(end, static_cast<int>(month), 2);
    *end++ = '-';
    end = writePadded(end, static_cast<int>(day), 2);
    return std::string(buffer, end);
}

}  // namespace korvel::veskar
