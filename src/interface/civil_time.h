// The calendar both sides of the seam use (C++ only): proleptic Gregorian dates on day numbers
// since 1970-01-01, and the clocks that cross functions, each a type of its own so that one is
// never passed for another. HostDateTime is the seam's (microseconds since 1899-12-30);
// UnixSeconds counts seconds since 1970-01-01 00:00 (UTC, or the wall clock of a zone after the
// host converted into it); SessionSeconds counts the wall clock of the session zone the same way.
#pragma once

#include <compare>
#include <cstdint>

#include "study_interface.h"

namespace korvel::veskar {

inline constexpr int64_t kSecondsPerDay = 86400;
inline constexpr int64_t kMicrosecondsPerSecond = 1'000'000;
inline constexpr int64_t kMicrosecondsPerDay = kSecondsPerDay * kMicrosecondsPerSecond;
// 1899-12-30, the host's day 0, to 1970-01-01.
inline constexpr int64_t kHostDaysBeforeUnix = 25569;

struct UnixSeconds {
    int64_t value = 0;
    constexpr UnixSeconds() = default;
    constexpr explicit UnixSeconds(int64_t seconds) : value(seconds) {}
    constexpr auto operator<=>(const UnixSeconds&) const = default;
};

struct SessionSeconds {
    int64_t value = 0;
    constexpr SessionSeconds() = default;
    constexpr explicit SessionSeconds(int64_t seconds) : value(seconds) {}
    constexpr auto operator<=>(const SessionSeconds&) const = default;
};

struct CivilDate {
    int64_t year = 1970;
    int32_t month = 1;  // 1..12
    int32_t day = 1;    // 1..31
};

constexpr int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

constexpr int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

constexpr int64_t daysFromCivil(int64_t year, int32_t month, int32_t day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = month > 2 ? month - 3 : month + 9;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr CivilDate civilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    date.year = era * 400 + yoe + (date.month <= 2 ? 1 : 0);
    return date;
}

constexpr bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int32_t daysInMonth(int64_t year, int32_t month) {
    constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday.
constexpr int32_t weekdayOf(int64_t days) {
    return static_cast<int32_t>(floorMod(days + 4, 7));
}

constexpr HostDateTime hostDateTimeFromUnix(UnixSeconds seconds) {
    return (seconds.value + kHostDaysBeforeUnix * kSecondsPerDay) * kMicrosecondsPerSecond;
}

// The second a date-time falls in.
constexpr UnixSeconds unixFromHostDateTime(HostDateTime dateTime) {
    return UnixSeconds{floorDiv(dateTime, kMicrosecondsPerSecond) -
                       kHostDaysBeforeUnix * kSecondsPerDay};
}

}  // namespace korvel::veskar
