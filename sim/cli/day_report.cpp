/*
 * Builds a day-by-day record of a run by reading back the text painted on the panel. For each
 * sample, observe has readPanel turn the paint operations into levels and amounts, then joins them
 * with the host's account figures in the record of the current trade date. addFills depends on the
 * reset and the days that observe has stored, so it belongs after the samples. csvText and
 * printSummary only read what was gathered.
 */
#include "cli/day_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/civil_date.h"
#include "host/time_zone.h"

namespace korvel::veskar::sim {

namespace {

// The position in this array is the level number, from 0 for OK to 3 for BREACHED. levelOfName,
// levelText and the breach test in observe all rely on this order.
constexpr const char* kLevelNames[] = {"OK", "WARNING", "CRITICAL", "BREACHED"};

// Returns -2 for text that is no level name, which readPanel uses to pass over other texts.
int32_t levelOfName(const std::string& text) {
    for (int32_t i = 0; i < 4; ++i) {
        if (text == kLevelNames[i]) {
            return i;
        }
    }
    return text == "OFF" ? kLevelOff : -2;
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The money text that follows head in text, up to the first of the end texts.
std::optional<double> moneyAfter(const std::string& text, const std::string& head,
                                 const std::string& end) {
    const size_t at = text.find(head);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t begin = at + head.size();
    // Without an end text, or when it is not found, the rest of the text is taken, and it must
    // then be a number as a whole.
    const size_t stop = end.empty() ? std::string::npos : text.find(end, begin);
    return parseMoneyText(text.substr(begin, stop == std::string::npos ? stop : stop - begin));
}

std::string wallClock(HostDateTime utc, const std::string& zoneRule) {
    const int64_t local = unixFromHostDateTime(convertToLocalTime(utc, zoneRule));
    // Rounding down keeps second within 0 to 86399 even before 1970: a local time of -1 is day -1
    // at 23:59:59.
    const int64_t days = floorDiv(local, 86400);
    const int64_t second = local - days * 86400;
    const CivilDate d = civilFromDays(days);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                  static_cast<long long>(d.year), d.month, d.day,
                  static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60),
                  static_cast<long long>(second % 60));
    return text;
}

}  // namespace

// Commas are dropped wherever they stand, so 1,250.50 gives 1250.5. Anything else around the
// number, or no digits at all, gives nullopt.
std::optional<double> parseMoneyText(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ',') {
            digits += c;
        }
    }
    double value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::string plainMoney(double value) {
    const long long cents = std::llround(value * 100);
    // Negating as unsigned also works for the smallest long long, whose positive value does not
    // fit the signed type. For -12.34 the magnitude is 1234, and the sign is printed separately.
    const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                                   : static_cast<unsigned long long>(cents);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

const char* levelText(int32_t level) {
    return level >= 0 && level < 4 ? kLevelNames[level] : "OFF";
}

// Depends on paint order: a "Daily loss" or "Drawdown" label selects the row that the level and
// amount texts after it belong to, until the next label.
PanelReading readPanel(const std::vector<DrawOp>& ops) {
    PanelReading r;
    // No row is selected before the first label, so level names painted earlier are ignored.
    int32_t row = -1;
    bool dailyStatus = false, drawdownStatus = false;
    bool dailyLabel = false, drawdownLabel = false;
    for (const DrawOp& op : ops) {
        if (op.name != "drawTextAt") {
            continue;
        }
        const std::string& t = op.text;
        if (t == "Daily loss") {
            row = 0;
            dailyLabel = true;
        } else if (t == "Drawdown") {
            row = 1;
            drawdownLabel = true;
        } else if (const int32_t level = levelOfName(t); level != -2 && row >= 0) {
            bool& seen = row == 0 ? dailyStatus : drawdownStatus;
            // Only the first level name in a row counts; a later one must not overwrite it.
            if (!seen) {
                (row == 0 ? r.dailyLevel : r.drawdownLevel) = level;
                seen = true;
            }
        } else if (startsWith(t, "used ") && row == 0) {
            // "used 350.00 of 1,000.00 (35%)" gives 350 used and a limit of 1000.
            r.dailyUsed = moneyAfter(t, "used ", " of ");
            r.dailyLimit = moneyAfter(t, " of ", " (");
        } else if (startsWith(t, "floor ") && row == 1) {
            r.floor = moneyAfter(t, "floor ", ", ");
            // The space matters in this search: in "floor 48,000.00, trailing" the thousands comma
            // is passed over and the rule becomes "trailing".
            const size_t comma = t.find(", ");
            r.drawdownRule = comma == std::string::npos ? std::string() : t.substr(comma + 2);
        } else if (startsWith(t, "Equity ")) {
            r.equity = moneyAfter(t, "Equity ", "   ");
            r.balance = moneyAfter(t, "   Balance ", "   ");
        }
    }
    // A panel counts only when both labels, both levels, equity and balance were found. The used,
    // limit and floor amounts may be absent.
    r.rows = dailyLabel && drawdownLabel && dailyStatus && drawdownStatus && r.equity && r.balance;
    return r;
}

DayReport::DayReport(std::string account) : account_(std::move(account)) {}

// Call it in time order, once the panel is painted for the current time. Only the last record is
// compared with the trade date, so going back to an earlier date would open a second record for
// it.
void DayReport::observe(const Host& host, const Chart& chart) {
    const PanelReading panel = readPanel(chart.paintOps());
    if (!panel.rows) {
        return;  // no evaluation: a message panel
    }
    if (!reset_) {
        reset_ = sessionResetOf(chart);  // the inputs stay as set for the whole run
    }
    const auto account = host.accounts.find(account_);
    if (account == host.accounts.end()) {
        return;
    }
    const double balance = account->second.cashBalance;
    const double equity = balance + account->second.openProfitLoss;
    const std::string date = tradeDateAt(host.now, *reset_);
    // The first sample of a trade date opens its record. Its balance becomes the start balance,
    // and its equity seeds both extremes so that the min and max below start from a real figure.
    if (days_.empty() || days_.back().tradeDate != date) {
        DayRecord d;
        d.tradeDate = date;
        d.startBalance = balance;
        d.lowestEquity = equity;
        d.highestEquity = equity;
        days_.push_back(std::move(d));
    }
    DayRecord& day = days_.back();
    day.lowestEquity = std::min(day.lowestEquity, equity);
    day.highestEquity = std::max(day.highestEquity, equity);
    day.endBalance = balance;
    if (panel.dailyUsed) {
        day.maxDailyUsed = std::max(day.maxDailyUsed, *panel.dailyUsed);
    }
    if (panel.dailyLimit) {
        day.dailyLimit = panel.dailyLimit;
    }
    // A level higher than any before on the day is where the study raised its alert.
    const int32_t levels[2] = {panel.dailyLevel, panel.drawdownLevel};
    int32_t* worst[2] = {&day.dailyLevel, &day.drawdownLevel};
    for (int32_t rule = 0; rule < 2; ++rule) {
        // The clamp to 0 means that reaching OK leaves no mark. The levels 0, 1, 0, 1, 2 mark the
        // first 1 and the 2, since a return to a level already reached is not higher than the
        // worst.
        if (levels[rule] > std::max(*worst[rule], 0)) {
            day.marks.push_back({host.now, rule, levels[rule], equity});
        }
        *worst[rule] = std::max(*worst[rule], levels[rule]);
    }
    // Floor and rule are overwritten even when empty, so the day ends with those of its last
    // sample, whereas dailyLimit keeps the last amount seen.
    day.floor = panel.floor;
    day.drawdownRule = panel.drawdownRule;
    // The room to the floor as output 1 carries it (panel texts round to cents).
    const int32_t last = chart.barCount - 1;
    if (panel.drawdownLevel != kLevelOff && chart.outputCount() > 1 && last >= 0) {
        const OutputSlot& slot = chart.output(1);
        const size_t bar = static_cast<size_t>(last);
        // A bar that was not written holds no reading, so its value must not enter the minimum.
        if (bar < slot.written.size() && slot.written[bar]) {
            const double left = slot.values[bar];
            day.minDrawdownLeft = day.minDrawdownLeft ? std::min(*day.minDrawdownLeft, left) : left;
        }
    }
    // The stored reset is kept while now equals it, so several samples at that instant are all
    // flagged below. Asking from just before now lets a reset that falls exactly on now be found.
    if (!upcomingReset_ || host.now > *upcomingReset_) {
        upcomingReset_ = nextReset(host.now - 1, *reset_);
    }
    day.samples.push_back({host.now, equity, balance, panel.floor, host.now == *upcomingReset_});
    const bool dailyBreached = panel.dailyLevel == 3;
    const bool drawdownBreached = panel.drawdownLevel == 3;
    // Kept from the first breached sample on and never replaced. Both flags are set when that one
    // sample shows both rules breached.
    if (!firstBreach_ && (dailyBreached || drawdownBreached)) {
        firstBreach_ = Breach{day.tradeDate, host.now, dailyBreached, drawdownBreached};
    }
}

// Fills are dated with the same reset as the samples. Those on a date without a record are left
// out, and passing the same fills twice stores them twice.
void DayReport::addFills(const std::vector<Fill>& fills) {
    if (!reset_) {
        return;
    }
    for (const Fill& f : fills) {
        const std::string date = tradeDateAt(f.time, *reset_);
        for (DayRecord& d : days_) {
            if (d.tradeDate == date) {
                d.fills.push_back({f.time, f.side, f.quantity});
                break;
            }
        }
    }
}

// The cells must stay in the order of kDaysHeader. An empty cell means that there was no figure,
// as for the daily loss used on a day when that rule stayed OFF, and is not the same as 0.00.
std::string DayReport::csvText() const {
    std::ostringstream out;
    out << kDaysHeader << '\n';
    for (const DayRecord& d : days_) {
        if (d.samples.empty()) {
            continue;
        }
        out << d.tradeDate << ',' << plainMoney(d.startBalance) << ',' << plainMoney(d.endBalance)
            << ',' << plainMoney(d.lowestEquity) << ',' << plainMoney(d.highestEquity) << ','
            << (d.dailyLevel == kLevelOff ? std::string() : plainMoney(d.maxDailyUsed)) << ','
            << (d.minDrawdownLeft ? plainMoney(*d.minDrawdownLeft) : std::string()) << ','
            << (d.floor ? plainMoney(*d.floor) : std::string()) << ',' << levelText(d.dailyLevel)
            << ',' << levelText(d.drawdownLevel) << '\n';
    }
    return out.str();
}

void DayReport::printSummary(std::ostream& out, const std::string& zoneName,
                             const std::string& zoneRule) const {
    out << "trade days:\n";
    for (const DayRecord& d : days_) {
        if (d.samples.empty()) {
            continue;
        }
        // The higher of the two levels stands for the day, and the level of each rule is added
        // only when that is above OK.
        const int32_t worst = std::max(d.dailyLevel, d.drawdownLevel);
        out << "  " << d.tradeDate << "  " << levelText(worst);
        if (worst > 0) {
            out << " (daily loss " << levelText(d.dailyLevel) << ", drawdown "
                << levelText(d.drawdownLevel) << ")";
        }
        out << "  end balance " << plainMoney(d.endBalance) << '\n';
    }
    if (firstBreach_) {
        // A breach is stored only with at least one flag set, so when daily is false the drawdown
        // rule was the one breached.
        const Breach& b = *firstBreach_;
        out << "first BREACHED: "
            << (b.daily && b.drawdown ? "daily loss and drawdown"
                                      : (b.daily ? "daily loss" : "drawdown"))
            << " on trade date " << b.tradeDate << " at " << wallClock(b.time, zoneRule) << ' '
            << (zoneName.empty() ? std::string("UTC") : zoneName) << '\n';
    } else {
        out << "no rule was BREACHED\n";
    }
}

}  // namespace korvel::veskar::sim
