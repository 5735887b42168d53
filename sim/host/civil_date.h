// Proleptic Gregorian calendar arithmetic on day numbers since 1970-01-01.
#pragma once

#include <cstdint>

namespace korvel::veskar::sim {

// Converts dates to day numbers and back by counting years from 1 March, so that a leap day comes
// last in its year. Years are grouped into eras of 400, 146097 days each. The era is found with
// floorDiv, which leaves the rest non-negative for dates before 1970 too.
struct CivilDate {
    int64_t year = 1970;
    int32_t month = 1;  // 1..12
    int32_t day = 1;    // 1..31
};

inline int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // Division rounds towards zero, so -1 / 7 is 0 and is lowered to -1 here.
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

inline int64_t floorMod(int64_t a, int64_t b) {
    return a - floorDiv(a, b) * b;
}

inline int64_t daysFromCivil(int64_t year, int32_t month, int32_t day) {
    const int64_t y = month <= 2 ? year - 1 : year;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t mp = month > 2 ? month - 3 : month + 9;
    // Days before the month, with March as 0: April gives 155 / 5 = 31, May 308 / 5 = 61.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline CivilDate civilFromDays(int64_t days) {
    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The era's last day, 146096, gives 145999 /
    // 365 = 399; without the last term it would be year 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    date.year = era * 400 + yoe + (date.month <= 2 ? 1 : 0);
    return date;
}

inline bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

inline int32_t daysInMonth(int64_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12, as it indexes the table.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday.
inline int32_t weekdayOf(int64_t days) {
    // Day 0 was a Thursday, 4.
    return static_cast<int32_t>(floorMod(days + 4, 7));
}

}  // namespace korvel::veskar::sim
