// Host date-times: microseconds since 1899-12-30, and their ISO 8601 texts.
#include "date_time.h"

#include <cstdio>

#include "civil_time.h"

namespace korvel::veskar::sim {

namespace {

// Does no bounds check, so the caller must know that pos + count lies within the text. The callers
// here pass at most six digits, which fit 32 bits. On false, value may hold the digits read so
// far.
bool readDigits(const std::string& text, size_t pos, size_t count, int32_t& value) {
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// With 10 microseconds left and 3 calls, the limit is 10 / 3 = 3: an advance of 3 moves the clock
// by 9, an advance of 4 is refused. Zero calls skip the division and leave the clock where it is.
bool advanceClock(HostDateTime& clock, int64_t advanceMicros, int64_t calls) {
    if (clock > kLatestHostDateTime) {
        return false;
    }
    // Divided rather than multiplied: calls x advance alone can pass the 64 bits.
    if (calls > 0 && advanceMicros > (kLatestHostDateTime - clock) / calls) {
        return false;
    }
    clock += advanceMicros * calls;
    return true;
}

// Every check comes before out is assigned, so a refused text leaves it untouched. The length test
// comes first because the fixed positions read after it need at least 20 characters.
bool parseIsoDateTime(const std::string& text, HostDateTime& out) {
    // YYYY-MM-DDTHH:MM:SS[.ffffff]Z, up to six digits of a second (the clock's microseconds).
    if (text.size() < 20 || text.size() > 27 || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z') {
        return false;
    }
    int32_t year, month, day, hour, minute, second;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) ||
        !readDigits(text, 8, 2, day) || !readDigits(text, 11, 2, hour) ||
        !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second)) {
        return false;
    }
    int32_t micros = 0;
    if (text.size() > 20) {
        // The 21 are the 19 characters up to the seconds, the point and the Z; a point with no
        // digits gives 0 and is refused.
        const size_t digits = text.size() - 21;
        if (text[19] != '.' || digits == 0 || !readDigits(text, 20, digits, micros)) {
            return false;
        }
        // Scales the fraction to microseconds: ".25" reads as 25 and takes four more zeros, giving
        // 250000.
        for (size_t i = digits; i < 6; ++i) {
            micros *= 10;
        }
    }
    // The month is tested before daysInMonth uses it. Lower bounds for the time are needless, as
    // digits alone cannot give a negative; a leap second, 60, is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    const int64_t days = daysFromCivil(year, month, day);
    out = hostDateTimeFromUnix(UnixSeconds{days * 86400 + hour * 3600 + minute * 60 + second}) +
          micros;
    return true;
}

namespace {
// Holds only for 0 to 99; a larger value would give a first character that is no digit.
char* twoDigits(char* out, int64_t value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

}  // namespace

char* writeIsoDateTime(char* out, HostDateTime dateTime) {
    const int64_t seconds = unixFromHostDateTime(dateTime).value;
    // Rounding down keeps secondOfDay within 0 to 86399 before 1970 too: second -1 is day -1,
    // second 86399.
    const int64_t days = floorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    const CivilDate date = civilFromDays(days);
    const int64_t hour = secondOfDay / 3600;
    const int64_t minute = secondOfDay / 60 % 60;
    const int64_t second = secondOfDay % 60;
    // Such years do not fit two pairs of digits; this form carries whole seconds only.
    if (date.year < 0 || date.year > 9999) {
        const int n = std::snprintf(out, kIsoDateTimeCapacity, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                                    static_cast<long long>(date.year), date.month, date.day,
                                    static_cast<int>(hour), static_cast<int>(minute),
                                    static_cast<int>(second));
        return out + n;
    }
    out = twoDigits(out, date.year / 100);
    out = twoDigits(out, date.year % 100);
    *out++ = '-';
    out = twoDigits(out, date.month);
    *out++ = '-';
    out = twoDigits(out, date.day);
    *out++ = 'T';
    out = twoDigits(out, hour);
    *out++ = ':';
    out = twoDigits(out, minute);
    *out++ = ':';
    out = twoDigits(out, second);
    const int64_t micros =
        dateTime - floorDiv(dateTime, kMicrosecondsPerSecond) * kMicrosecondsPerSecond;
    if (micros != 0) {
        // Milliseconds when they say it all, else microseconds.
        const bool millis = micros % 1000 == 0;
        int64_t fraction = millis ? micros / 1000 : micros;
        char digits[6];
        const int count = millis ? 3 : 6;
        // Filled from the last digit back, so leading zeros stay: 5000 microseconds become 5,
        // written as "005".
        for (int i = count - 1; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        *out++ = '.';
        for (int i = 0; i < count; ++i) {
            *out++ = digits[i];
        }
    }
    *out++ = 'Z';
    return out;
}

std::string formatIsoDateTime(HostDateTime dateTime) {
    char buffer[kIsoDateTimeCapacity];
    // The returned end sets the length, since the buffer usually has no terminating zero.
    return std::string(buffer, writeIsoDateTime(buffer, dateTime));
}

}  // namespace korvel::veskar::sim
