/*
 * Reads the times written in trade tables, converts them between a zone's wall clock and UTC, and
 * works out session resets and trade dates. Text goes through a small cursor class and a chain of
 * readers for date, clock, AM or PM and offset; a time without an offset is then resolved by
 * trying the zone's offsets around it. The reset functions build on the same conversion, so
 * skipped and repeated clock times are treated alike when parsing and when finding a reset.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "civil_time.h"
#include "host/host.h"
#include "host/time_zone.h"
#include "host/zone_names.h"
#include "trades/trades.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

// A cursor over text it does not own, so the text must outlive it. A single read that fails leaves
// the position where it was, which lets callers try one form after another. A chain of reads does
// not go back: after a half-read date, a new reader is needed.
class TimeReader {
  public:
    explicit TimeReader(std::string_view text) : text_(text) {}
    bool atEnd() const { return pos_ == text_.size(); }
    bool accept(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    // Exactly n digits.
    bool digits(size_t n, int32_t& out) {
        if (pos_ + n > text_.size()) {
            return false;
        }
        int32_t value = 0;
        for (size_t i = 0; i < n; ++i) {
            const char c = text_[pos_ + i];
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        pos_ += n;
        out = value;
        return true;
    }
    // One or two digits.
    bool upTo(size_t n, int32_t& out) {
        // The longer form is tried first, or "12" would be read as 1 with the 2 left over.
        if (!digits(n, out) && !digits(n - 1, out)) {
            return false;
        }
        return true;
    }
    // A word in any case.
    bool acceptWord(std::string_view word) {
        if (pos_ + word.size() > text_.size()) {
            return false;
        }
        for (size_t i = 0; i < word.size(); ++i) {
            // Only the text is raised to upper case, so the word passed in must be in capitals
            // already.
            if (std::toupper(static_cast<unsigned char>(text_[pos_ + i])) != word[i]) {
                return false;
            }
        }
        pos_ += word.size();
        return true;
    }
    // One or more digits as a fraction of a second, in microseconds (digits past six dropped).
    bool fraction(int64_t& micros) {
        const size_t begin = pos_;
        int64_t value = 0;
        int64_t scale = 100000;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            // The first digit is worth 100000 microseconds, so "25" gives 200000 + 50000 = 250000.
            // After six digits the scale is 0, and further digits are passed over without adding
            // anything.
            value += (text_[pos_] - '0') * scale;
            scale /= 10;
            ++pos_;
        }
        micros = value;
        return pos_ > begin;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// Gives how many UTC moments show this wall-clock time (0, 1 or 2), with the earlier and the later
// one. Each candidate is converted back and counts only if it shows the same clock. In New York in
// autumn, 01:30 fits both 05:30 and 06:30 UTC. In spring, 02:30 fits neither, and the count is 0
// with 07:30 UTC, from the offset before the change, in both places.
LocalMoments localMoments(HostDateTime local, std::string_view zoneRule) {
    // Without a zone rule the local time is taken as UTC.
    if (zoneRule.empty()) {
        return {1, local, local};
    }
    const auto offsetAt = [&](HostDateTime utc) { return convertToLocalTime(utc, zoneRule) - utc; };
    // Offsets a day either side bracket the ones around the time: try both.
    const HostDateTime before = local - offsetAt(local - kMicrosecondsPerDay);
    const HostDateTime after = local - offsetAt(local + kMicrosecondsPerDay);
    const bool beforeFits = convertToLocalTime(before, zoneRule) == local;
    const bool afterFits = convertToLocalTime(after, zoneRule) == local;
    if (beforeFits && afterFits && before != after) {
        return {2, std::min(before, after), std::max(before, after)};
    }
    if (beforeFits || afterFits) {
        const HostDateTime t = beforeFits ? before : after;
        return {1, t, t};
    }
    return {0, before, before};
}

// Of a time the clock shows twice, the earlier moment is taken; callers that must tell the two
// apart need localMoments.
HostDateTime utcFromLocal(HostDateTime local, std::string_view zoneRule) {
    // A wall-clock time the clock skips is read with the offset before it.
    return localMoments(local, zoneRule).first;
}

namespace {
// "2024-03-04", or the day, month and year of dateOrder ("3/4/2024", "04.03.2024").
bool readDate(TimeReader& r, DateOrder order, int32_t& year, int32_t& month, int32_t& day) {
    if (order == DateOrder::Iso) {
        return r.digits(4, year) && r.accept('-') && r.digits(2, month) && r.accept('-') &&
               r.digits(2, day);
    }
    const char separator = order == DateOrder::DayMonthYearDots ? '.' : '/';
    int32_t first = 0, second = 0;
    if (!r.upTo(2, first) || !r.accept(separator) || !r.upTo(2, second) || !r.accept(separator) ||
        !r.digits(4, year)) {
        return false;
    }
    // "3/4/2024" is March 4 in month-first order and 3 April in the other orders. The ranges are
    // left to parseTradeTime to check.
    month = order == DateOrder::MonthDayYear ? first : second;
    day = order == DateOrder::MonthDayYear ? second : first;
    return true;
}

// The time of day after a date, and its offset from UTC when it has one.
struct WrittenTime {
    int32_t hour = 0, minute = 0, second = 0;
    int64_t micros = 0;
    bool hasOffset = false;
    int64_t offsetSeconds = 0;
};

// "09:30", "09:30:15" or "09:30:15.250" (or ",250").
bool readClock(TimeReader& r, WrittenTime& t) {
    if (!r.upTo(2, t.hour) || !r.accept(':') || !r.digits(2, t.minute)) {
        return false;
    }
    if (r.accept(':')) {
        if (!r.digits(2, t.second)) {
            return false;
        }
        // A fraction can only follow written seconds, and a point or comma with no digit after it
        // fails the whole time.
        if ((r.accept('.') || r.accept(',')) && !r.fraction(t.micros)) {
            return false;
        }
    }
    return true;
}

// "Z", or an offset "+05:30", "-0500", "-05".
bool readOffset(TimeReader& r, WrittenTime& t) {
    if (r.accept('Z') || r.accept('z')) {
        t.hasOffset = true;
        return true;
    }
    if (r.peek() != '+' && r.peek() != '-') {
        return true;
    }
    // The comma expression steps over the plus sign, as accept('-') did for the minus.
    const int64_t sign = r.accept('-') ? -1 : (r.accept('+'), 1);
    int32_t oh = 0, om = 0;
    if (!r.digits(2, oh)) {
        return false;
    }
    if (r.accept(':')) {
        if (!r.digits(2, om)) {
            return false;
        }
    } else if (!r.atEnd() && !r.digits(2, om)) {
        return false;
    }
    if (oh > 18 || om > 59) {
        return false;
    }
    t.hasOffset = true;
    // The sign covers hours and minutes together: "-05:30" is -(18000 + 1800) = -19800 seconds.
    t.offsetSeconds = sign * (oh * 3600 + om * 60);
    return true;
}

// What follows the date: "T", "t" or blanks, the clock, a 12-hour clock's AM or PM (12 AM is
// midnight, 12 PM noon), and the offset; nothing after it.
bool readTimeOfDay(TimeReader& r, WrittenTime& t) {
    if (!r.accept('T') && !r.accept(' ') && !r.accept('t')) {
        return false;
    }
    while (r.accept(' ')) {
    }
    if (!readClock(r, t)) {
        return false;
    }
    while (r.accept(' ')) {
    }
    const bool am = r.acceptWord("AM");
    const bool pm = !am && r.acceptWord("PM");
    if (am || pm) {
        // This must come before the hour is changed, as it rejects "0:30 AM" and "13:00 PM", which
        // the 24-hour check below would let through.
        if (t.hour < 1 || t.hour > 12) {
            return false;
        }
        // The remainder turns 12 into 0, so 12:05 AM becomes 0:05, 12:05 PM 12:05 and 1:05 PM
        // 13:05.
        t.hour = t.hour % 12 + (pm ? 12 : 0);
    }
    if (t.hour > 23 || t.minute > 59 || t.second > 59) {
        return false;
    }
    // Requiring the end of the text here makes any trailing characters fail the time.
    return readOffset(r, t) && r.atEnd();
}

}  // namespace

// Returns false without touching out, local or wall when the text cannot be read. Otherwise out is
// the UTC moment, local tells whether the zone had to supply the offset, and wall is the clock as
// written, with no offset applied.
bool parseTradeTime(std::string_view text, std::string_view zoneRule, HostDateTime& out,
                    DateOrder dateOrder, bool* local, HostDateTime* wall) {
    TimeReader r(text);
    int32_t year = 0, month = 0, day = 0;
    // An ISO 8601 date is read whatever order the block names.
    if (!readDate(r, dateOrder, year, month, day)) {
        // The failed attempt may have moved the reader, so the second one starts again from the
        // beginning.
        r = TimeReader(text);
        if (dateOrder == DateOrder::Iso || !readDate(r, DateOrder::Iso, year, month, day)) {
            return false;
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    WrittenTime t;
    // A date alone is accepted and means midnight, from the zeros in WrittenTime.
    if (!r.atEnd() && !readTimeOfDay(r, t)) {
        return false;
    }
    const int64_t written =
        daysFromCivil(year, month, day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // 09:30 with offset -05:00 is 09:30 plus five hours, 14:30 UTC. Without an offset nothing is
    // subtracted, and the value is still a wall-clock time until utcFromLocal converts it.
    const HostDateTime moment =
        hostDateTimeFromUnix(UnixSeconds{written - t.offsetSeconds}) + t.micros;
    out = t.hasOffset ? moment : utcFromLocal(moment, zoneRule);
    if (local != nullptr) {
        *local = !t.hasOffset;
    }
    if (wall != nullptr) {
        *wall = hostDateTimeFromUnix(UnixSeconds{written}) + t.micros;
    }
    return true;
}

namespace {

// The wall-clock second of a moment on the reset zone's clock.
SessionSeconds sessionSecondsAt(HostDateTime t, const SessionReset& reset) {
    return SessionSeconds{unixFromHostDateTime(convertToLocalTime(t, reset.zoneRule)).value};
}

}  // namespace

// The result is strictly after t, so calling it again with its own result moves on to a later
// reset.
HostDateTime nextReset(HostDateTime t, const SessionReset& reset) {
    const TimeOfDay at{reset.seconds};
    // A reset the zone skips is passed by; the next day's comes after t.
    for (int64_t day = tradeDayOf(sessionSecondsAt(t, reset), at) + 1;; ++day) {
        const HostDateTime r = utcFromLocal(
            hostDateTimeFromUnix(UnixSeconds{tradeDayStart(day, at).value}), reset.zoneRule);
        // With a reset at 01:30 on the night the clock goes back, a t in the second 01:10 finds
        // the first 01:30, which is already past; the loop then goes on to the next day.
        if (r > t) {
            return r;
        }
    }
}

SessionReset sessionResetOf(const Chart& chart) {
    SessionReset reset;
    const int32_t input = chart.inputByLabel(kSessionResetLabel);
    if (input < 0) {
        return reset;
    }
    const InputSlot& slot = chart.input(input);
    // As the study reads it; a time no clock shows is refused by the study, 0 here.
    const TimeOfDay at = timeOfDayFromFraction(slot.value.doubleValue);
    reset.seconds = at.valid() ? at.seconds : 0;
    const int32_t zone = slot.value.timeZone;
    // The index comes from the chart, so it is checked before use; outside the list, the rule and
    // name keep their defaults.
    if (zone >= 0 && static_cast<size_t>(zone) < hostZones.size()) {
        reset.zoneRule = hostZones[static_cast<size_t>(zone)].rule;
        reset.zoneName = hostZones[static_cast<size_t>(zone)].name;
    }
    return reset;
}

// The date is that of the trade day holding t, which changes at the reset on the zone's clock, not
// at midnight UTC. The year is padded to four digits, so such texts sort by date.
std::string tradeDateAt(HostDateTime t, const SessionReset& reset) {
    const TimeOfDay at{reset.seconds};
    const CivilDate d = tradeDateOf(tradeDayOf(sessionSecondsAt(t, reset), at), at);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month,
                  d.day);
    return text;
}

std::string sessionClockText(HostDateTime utc, const SessionReset& reset) {
    const HostDateTime local =
        reset.zoneRule.empty() ? utc : convertToLocalTime(utc, reset.zoneRule);
    const int64_t unix = unixFromHostDateTime(local).value;
    const int64_t micros = local - hostDateTimeFromUnix(UnixSeconds{unix});
    const TimeOfDay t = timeOfDayAt(unix);
    const CivilDate d = civilFromDays(floorDiv(unix, kSecondsPerDay));
    // Room for every int64 year, so that the compiler can see nothing is cut.
    char text[128];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                  static_cast<long long>(d.year), d.month, d.day, static_cast<long long>(t.hour()),
                  static_cast<long long>(t.minute()), static_cast<long long>(t.second()));
    std::string out = text;
    if (micros != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        std::string digits = fraction;
        // 250000 microseconds give ".250000", cut to ".25". As micros is not zero, a digit always
        // stays after the point.
        digits.erase(digits.find_last_not_of('0') + 1);
        out += digits;
    }
    return out + " " + (reset.zoneName.empty() ? std::string("UTC") : reset.zoneName);
}

}  // namespace korvel::veskar::sim
