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

constexpr const char* kLevelNames[] = {"OK", "WARNING", "CRITICAL", "BREACHED"};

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
    const size_t stop = end.empty() ? std::string::npos : text.find(end, begin);
    return parseMoneyText(text.substr(begin, stop == std::string::npos ? stop : stop - begin));
}

std::string wallClock(HostDateTime utc, const std::string& zoneRule) {
    const int64_t local = unixFromHostDateTime(convertToLocalTime(utc, zoneRule));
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

PanelReading readPanel(const std::vector<DrawOp>& ops) {
    PanelReading r;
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
            if (!seen) {
                (row == 0 ? r.dailyLevel : r.drawdownLevel) = level;
                seen = true;
            }
        } else if (startsWith(t, "used ") && row == 0) {
            r.dailyUsed = moneyAfter(t, "used ", " of ");
            r.dailyLimit = moneyAfter(t, " of ", " (");
        } else if (startsWith(t, "floor ") && row == 1) {
            r.floor = moneyAfter(t, "floor ", ", ");
            const size_t comma = t.find(", ");
            r.drawdownRule = comma == std::string::npos ? std::string() : t.substr(comma + 2);
        } else if (startsWith(t, "Equity ")) {
            r.equity = moneyAfter(t, "Equity ", "   ");
            r.balance = moneyAfter(t, "   Balance ", "   ");
        }
    }
    r.rows = dailyLabel && drawdownLabel && dailyStatus && drawdownStatus && r.equity && r.balance;
    return r;
}

DayReport::DayReport(std::string studyName, std::string account)
    : prefix_(std::move(studyName) + " | " + std::move(account) + " | ") {}

void DayReport::startDay(const std::string& date, double startBalance) {
    if (!days_.empty() && days_.back().tradeDate == date) {
        days_.back().startBalance = startBalance;  // the same date started again (a reset)
        return;
    }
    DayRecord d;
    d.tradeDate = date;
    d.startBalance = startBalance;
    days_.push_back(std::move(d));
}

void DayReport::observe(const Host& host, const Chart& chart) {
    const std::vector<LogEntry>& log = host.messageLog();
    std::vector<DayMark> marks;
    for (; logIndex_ < log.size(); ++logIndex_) {
        const LogEntry& e = log[logIndex_];
        if (e.chart != chart.index() || !startsWith(e.text, prefix_)) {
            continue;
        }
        const std::string body = e.text.substr(prefix_.size());
        const std::string date = body.substr(0, body.find(" | "));
        if (startsWith(body, "Started for trade date ")) {
            startDay(date.substr(23),
                     moneyAfter(body, "| session start balance ", " ").value_or(0));
        } else if (startsWith(body, "New session ")) {
            startDay(date.substr(12), moneyAfter(body, "| start balance ", " |").value_or(0));
        } else if (startsWith(body, "Session start balance entered: ") && !days_.empty()) {
            days_.back().startBalance =
                parseMoneyText(body.substr(31)).value_or(days_.back().startBalance);
        } else {
            for (int32_t rule = 0; rule < 2; ++rule) {
                const std::string head = rule == 0 ? "Daily loss " : "Drawdown ";
                if (startsWith(body, head)) {
                    const int32_t level = levelOfName(date.substr(head.size()));
                    if (level >= 0) {
                        marks.push_back({e.time, rule, level, 0});
                    }
                }
            }
        }
    }
    const PanelReading panel = readPanel(chart.paintOps());
    if (!panel.rows) {
        return;
    }
    if (days_.empty()) {
        missedDates_ = true;
        return;
    }
    DayRecord& day = days_.back();
    const double equity = *panel.equity;
    const double balance = *panel.balance;
    if (day.samples.empty()) {
        day.lowestEquity = equity;
        day.highestEquity = equity;
    }
    day.lowestEquity = std::min(day.lowestEquity, equity);
    day.highestEquity = std::max(day.highestEquity, equity);
    day.endBalance = balance;
    if (panel.dailyUsed) {
        day.maxDailyUsed = std::max(day.maxDailyUsed, *panel.dailyUsed);
    }
    if (panel.dailyLimit) {
        day.dailyLimit = panel.dailyLimit;
    }
    day.dailyLevel = std::max(day.dailyLevel, panel.dailyLevel);
    day.drawdownLevel = std::max(day.drawdownLevel, panel.drawdownLevel);
    day.floor = panel.floor;
    day.drawdownRule = panel.drawdownRule;
    // The room to the floor as output 1 carries it (panel texts round to cents).
    const int32_t last = chart.barCount - 1;
    if (panel.drawdownLevel != kLevelOff && chart.outputCount() > 1 && last >= 0) {
        const OutputSlot& slot = chart.output(1);
        const size_t bar = static_cast<size_t>(last);
        if (bar < slot.written.size() && slot.written[bar]) {
            const double left = slot.values[bar];
            day.minDrawdownLeft = day.minDrawdownLeft ? std::min(*day.minDrawdownLeft, left) : left;
        }
    }
    day.samples.push_back({host.now, equity, balance, panel.floor});
    for (DayMark& m : marks) {
        m.equity = equity;
        day.marks.push_back(m);
    }
    const bool dailyBreached = panel.dailyLevel == 3;
    const bool drawdownBreached = panel.drawdownLevel == 3;
    if (!firstBreach_ && (dailyBreached || drawdownBreached)) {
        firstBreach_ = Breach{day.tradeDate, host.now, dailyBreached, drawdownBreached};
    }
}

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
        const int32_t worst = std::max(d.dailyLevel, d.drawdownLevel);
        out << "  " << d.tradeDate << "  " << levelText(worst);
        if (worst > 0) {
            out << " (daily loss " << levelText(d.dailyLevel) << ", drawdown "
                << levelText(d.drawdownLevel) << ")";
        }
        out << "  end balance " << plainMoney(d.endBalance) << '\n';
    }
    if (firstBreach_) {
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
