// Conversion of UTC date-times into the local time of a zone rule text such as
// "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00". Offsets are east-positive; a transition is
// "M" month "." week "." weekday "/" local time, week 5 meaning the last such weekday. The start
// time is local standard time, the end time local daylight time.
#include "time_zone.h"

#include <cctype>
#include <optional>
#include <string>

#include "civil_time.h"

namespace korvel::veskar::sim {

namespace {

// One end of daylight time as the reader accepts it: week 1 to 5 and weekday 0 to 6, numbered as
// weekdayOf numbers days, since transitionLocal subtracts one from the other. The time may be
// negative or longer than a day, which moves the transition to another date.
struct Transition {
    int32_t month = 0;
    int32_t week = 0;
    int32_t weekday = 0;
    int64_t time = 7200;  // seconds after local midnight
};

struct ZoneRule {
    int64_t standardOffset = 0;  // seconds east of UTC
    bool hasDaylight = false;
    // Added on top of standardOffset, not an offset from UTC of its own; it stays at one hour when
    // the text gives none.
    int64_t daylightAmount = 3600;
    Transition start, end;
};

// A cursor over the rule text, which must outlive it. A failed signedClock or transition may
// already have consumed characters and does not rewind, so parseRule gives up at the first
// failure.
class RuleReader {
  public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool accept(char c) {
        if (peek(c)) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool letters() {
        const size_t begin = pos_;
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) {
            ++pos_;
        }
        return pos_ > begin;
    }

    // Stops after maxDigits even when more digits follow, which bounds the value and leaves the
    // rest for the next step: with three digits allowed, "0530" gives 53 and leaves "0" unread.
    std::optional<int64_t> number(size_t maxDigits) {
        const size_t begin = pos_;
        int64_t value = 0;
        while (pos_ < text_.size() && pos_ - begin < maxDigits &&
               std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (pos_ == begin) {
            return std::nullopt;
        }
        return value;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    std::optional<int64_t> signedClock() {
        int64_t sign = 1;
        if (accept('-')) {
            sign = -1;
        } else {
            accept('+');
        }
        const auto hours = number(3);
        if (!hours || *hours > 167) {
            return std::nullopt;
        }
        int64_t seconds = *hours * 3600;
        if (accept(':')) {
            const auto minutes = number(2);
            if (!minutes || *minutes > 59) {
                return std::nullopt;
            }
            seconds += *minutes * 60;
            if (accept(':')) {
                const auto secs = number(2);
                if (!secs || *secs > 59) {
                    return std::nullopt;
                }
                seconds += *secs;
            }
        }
        // The sign covers the minutes and seconds too: "-03:30" is -(10800 + 1800) = -12600.
        return sign * seconds;
    }

    std::optional<Transition> transition() {
        Transition t;
        if (!accept('M')) {
            return std::nullopt;
        }
        const auto month = number(2);
        if (!month || *month < 1 || *month > 12 || !accept('.')) {
            return std::nullopt;
        }
        const auto week = number(1);
        if (!week || *week < 1 || *week > 5 || !accept('.')) {
            return std::nullopt;
        }
        const auto weekday = number(1);
        if (!weekday || *weekday > 6) {
            return std::nullopt;
        }
        t.month = static_cast<int32_t>(*month);
        t.week = static_cast<int32_t>(*week);
        t.weekday = static_cast<int32_t>(*weekday);
        if (accept('/')) {
            const auto time = signedClock();
            if (!time) {
                return std::nullopt;
            }
            t.time = *time;
        }
        return t;
    }

  private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Accepts three shapes: a standard offset alone ("CST-06"), a daylight name followed by an amount
// and two transitions, or the same without the amount. A daylight name without transitions fails,
// as does any text left over after the second one.
std::optional<ZoneRule> parseRule(std::string_view text) {
    RuleReader reader(text);
    ZoneRule rule;
    if (!reader.letters()) {
        return std::nullopt;
    }
    const auto offset = reader.signedClock();
    if (!offset) {
        return std::nullopt;
    }
    rule.standardOffset = *offset;
    if (reader.atEnd()) {
        return rule;
    }
    if (!reader.letters()) {
        return std::nullopt;
    }
    rule.hasDaylight = true;
    if (!reader.peek(',')) {
        const auto amount = reader.signedClock();
        if (!amount) {
            return std::nullopt;
        }
        rule.daylightAmount = *amount;
    }
    if (!reader.accept(',')) {
        return std::nullopt;
    }
    const auto start = reader.transition();
    if (!start || !reader.accept(',')) {
        return std::nullopt;
    }
    const auto end = reader.transition();
    if (!end || !reader.atEnd()) {
        return std::nullopt;
    }
    rule.start = *start;
    rule.end = *end;
    return rule;
}

// Seconds since 1970-01-01 on the local clock at which the transition happens in a year.
int64_t transitionLocal(int64_t year, const Transition& t) {
    const int64_t first = daysFromCivil(year, t.month, 1);
    // The first such weekday of the month, counted from 0, then whole weeks on. If the month
    // starts on weekday 5, week 2 of weekday 0 is (0 - 5 + 7) % 7 + 7 = 9, the 10th.
    int64_t day = (t.weekday - weekdayOf(first) + 7) % 7 + (t.week - 1) * 7;
    const int32_t length = daysInMonth(year, t.month);
    // Week 5 can run past the month's end and steps back to the last such weekday: in a 31-day
    // month starting on weekday 2, weekday 0 gives 5 + 28 = 33, then 26, the 27th.
    while (day >= length) {
        day -= 7;
    }
    return (first + day) * 86400 + t.time;
}

// The UTC seconds at which daylight time starts and ends in one year.
struct DaylightSpan {
    int64_t start = 0;
    int64_t end = 0;
};

// Each end is read on the clock in force just before it. For -06 with one hour of daylight, 02:00
// is 08:00 UTC at the start but 07:00 UTC at the end.
DaylightSpan daylightSpan(const ZoneRule& rule, int64_t year) {
    return {transitionLocal(year, rule.start) - rule.standardOffset,
            transitionLocal(year, rule.end) - rule.standardOffset - rule.daylightAmount};
}

// A study converts with the same rule on every call, mostly within one year: the rule is parsed
// and the year's transitions found once per thread.
struct ParsedRule {
    bool parsed = false;
    std::string text;
    std::optional<ZoneRule> rule;
    // The year span was computed for; it must be cleared whenever rule changes, or the old rule's
    // transitions would be used.
    std::optional<int64_t> spanYear;
    DaylightSpan span;
};

// A text that fails to parse is remembered too, as an empty rule. The reference is to the thread's
// single entry, so a later call with another text overwrites what it refers to.
ParsedRule& ruleOf(std::string_view text) {
    thread_local ParsedRule last;
    if (!last.parsed || last.text != text) {
        last.text.assign(text.data(), text.size());
        last.rule = parseRule(text);
        last.spanYear.reset();
        last.parsed = true;
    }
    return last;
}

// Needs a parsed rule. The year is taken from local standard time, not UTC: at -06, 03:00 UTC on 1
// January still belongs to the old year and uses its transitions.
bool inDaylight(ParsedRule& parsed, UnixSeconds utc) {
    const int64_t utcSeconds = utc.value;
    const ZoneRule& rule = *parsed.rule;
    const int64_t standardLocal = utcSeconds + rule.standardOffset;
    const int64_t year = civilFromDays(floorDiv(standardLocal, 86400)).year;
    if (parsed.spanYear != year) {
        parsed.span = daylightSpan(rule, year);
        parsed.spanYear = year;
    }
    const int64_t start = parsed.span.start;
    const int64_t end = parsed.span.end;
    // The start second is already daylight time, the end second no longer is. Equal ends take the
    // branch below, where the excluded interval is empty and daylight time holds throughout.
    if (start < end) {
        return utcSeconds >= start && utcSeconds < end;
    }
    // Southern hemisphere: daylight time spans the turn of the year.
    return !(utcSeconds >= end && utcSeconds < start);
}

}  // namespace

// A rule text that cannot be parsed, an empty one included, returns the time unchanged rather than
// reporting an error.
HostDateTime convertToLocalTime(HostDateTime utc, std::string_view zoneRule) {
    ParsedRule& parsed = ruleOf(zoneRule);
    if (!parsed.rule) {
        return utc;
    }
    int64_t offset = parsed.rule->standardOffset;
    if (parsed.rule->hasDaylight && inDaylight(parsed, unixFromHostDateTime(utc))) {
        offset += parsed.rule->daylightAmount;
    }
    // Offsets are in seconds and the host's time in microseconds: -5 hours is -18000, added as
    // -18000000000.
    return utc + offset * 1000000;
}

HostDateTime convertToTimeZone(HostDateTime utc, const std::string& zoneRule) {
    return convertToLocalTime(utc, zoneRule);
}

}  // namespace korvel::veskar::sim
