#include "rules/session_clock.h"

namespace korvel::veskar {

namespace {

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
int64_t tradeDayOf(SessionSeconds now, int32_t resetSeconds) {
    const int64_t day = floorDiv(now.value, kSecondsPerDay);
    const int64_t timeOfDay = floorMod(now.value, kSecondsPerDay);
    return day + floorDiv(timeOfDay - resetSeconds, kSecondsPerDay);
}

int64_t secondsToNextReset(SessionSeconds now, int32_t resetSeconds) {
    const int64_t timeOfDay = floorMod(now.value, kSecondsPerDay);
    return kSecondsPerDay - floorMod(timeOfDay - resetSeconds, kSecondsPerDay);
}

int64_t tradeDayKeptThroughRepeat(SessionSeconds now, int32_t resetSeconds, int64_t currentDay,
                                  const SessionSeconds* latestNow) {
    constexpr int64_t kRepeatedHour = 3600;
    const int64_t day = tradeDayOf(now, resetSeconds);
    if (day != currentDay - 1) {
        return day;
    }
    // Only the hour before the reset can be passed a second time after the reset: a reset
    // inside the repeated hour starts the day at its first occurrence, and the wall clock's
    // second pass stays on that day. A clock set back by more than the hour moves the day back.
    const bool setBack = latestNow != nullptr && latestNow->value - now.value > kRepeatedHour;
    const bool repeated = !setBack && secondsToNextReset(now, resetSeconds) <= kRepeatedHour;
    return repeated ? currentDay : day;
}

std::string tradeDateText(int64_t tradeDay, int32_t resetSeconds) {
    // The session ends on the following calendar day unless it starts at midnight.
    const int64_t d = tradeDay + floorDiv(static_cast<int64_t>(resetSeconds) + kSecondsPerDay - 1,
                                          kSecondsPerDay);
    const CivilDate date = civilFromDays(d);

    // "%04d-%02d-%02d" of the values as int, written by hand: this runs on every evaluation.
    char buffer[48];
    char* end = writePadded(buffer, static_cast<int>(date.year), 4);
    *end++ = '-';
    end = writePadded(end, date.month, 2);
    *end++ = '-';
    end = writePadded(end, date.day, 2);
    return std::string(buffer, end);
}

}  // namespace korvel::veskar
