#include "rules/session_clock.h"

#include <algorithm>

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

UnixSeconds firstMomentReading(SessionSeconds wall, UnixSeconds now, SessionSeconds nowWall,
                               const ZoneClock& clock) {
    const auto offsetAt = [&](int64_t moment) {
        return clock.at(UnixSeconds{moment}).value - moment;
    };
    const int64_t offsetNow = nowWall.value - now.value;
    // The moment if the zone keeps its offset until then.
    const int64_t kept = wall.value - offsetNow;
    const int64_t offsetThen = offsetAt(kept);
    int64_t moment = kept;
    if (offsetThen != offsetNow) {
        // The offset changes before then: the moment under the new offset, unless that is
        // still before the change, where the old offset's clock had not reached wall yet: the
        // zone skips it, and its clock jumps past it at the change.
        const int64_t changed = wall.value - offsetThen;
        if (offsetAt(changed) == offsetThen) {
            moment = changed;
        } else {
            int64_t before = changed;  // under the old offset
            int64_t after = kept;      // under the new one
            while (after - before > 1) {
                const int64_t middle = before + (after - before) / 2;
                (offsetAt(middle) == offsetThen ? after : before) = middle;
            }
            moment = after;
        }
    }
    if (moment <= now.value) {
        // A clock that reads wall already: the wall clock's distance, at least a second.
        moment = now.value + std::max<int64_t>(wall.value - nowWall.value, 1);
    }
    return UnixSeconds{moment};
}

int64_t tradeDayKeptThroughRepeat(SessionSeconds now, TimeOfDay reset, int64_t currentDay,
                                  const SessionSeconds* latestNow) {
    constexpr int64_t kRepeatedHour = kSecondsPerHour;
    const int64_t day = tradeDayOf(now, reset);
    if (day != currentDay - 1) {
        return day;
    }
    // Only the hour before the reset can be passed a second time after the reset: a reset
    // inside the repeated hour starts the day at its first occurrence, and the wall clock's
    // second pass stays on that day. A clock set back by more than the hour moves the day back.
    const bool setBack = latestNow != nullptr && latestNow->value - now.value > kRepeatedHour;
    const bool repeated = !setBack && secondsToNextReset(now, reset) <= kRepeatedHour;
    return repeated ? currentDay : day;
}

std::string tradeDateText(int64_t tradeDay, TimeOfDay reset) {
    const CivilDate date = tradeDateOf(tradeDay, reset);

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
