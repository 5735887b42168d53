/*
 * Builds one record per trade date from what the study published and what the account held, then
 * writes the records out as CSV rows and a text summary. observe takes the run's points in time
 * order: it opens or continues the last record, folds the loss rules and targets into it, and
 * keeps the latest target values and the first breach across days. addTrades belongs after the
 * last observe, since it only fills in records that already exist. The writers read the records
 * and change nothing.
 */
#include "review/day_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "civil_time.h"
#include "host/time_zone.h"
#include "play/run_files.h"
#include "text/csv_row.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

// Rounds to whole cents first and then prints integers only, so no locale's decimal comma gets in,
// and a tiny loss such as -0.004 gives "0.00" rather than "-0.00". -1150 becomes -115000 cents and
// prints as "-1150.00".
std::string plainMoney(double value) {
    const long long cents = std::llround(value * 100);
    // Negating in unsigned arithmetic is defined even for the lowest long long, where a signed
    // minus would overflow.
    const unsigned long long magnitude = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                                   : static_cast<unsigned long long>(cents);
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

const char* levelText(int32_t level) {
    return level >= 0 && static_cast<size_t>(level) < kLevelNames.size()
               ? kLevelNames[static_cast<size_t>(level)]
               : "OFF";
}

DayReport::DayReport(std::string account) : account_(std::move(account)) {}

void DayReport::observe(const Host& host, const Chart& chart) {
    // The outputs of the newest bar: written by every evaluation, never by a message panel.
    const NewestOutputs outputs = newestOutputs(chart);
    if (!outputs[kColumnDailyLeft] || !outputs[kColumnDrawdownLeft] || !outputs[kColumnFloor]) {
        return;  // no evaluation yet
    }
    if (!reset_) {
        // Set together with inputs_ on the first evaluated point. readRules, readTargets and dayAt
        // dereference the two without a check, so they must run after this block.
        reset_ = sessionResetOf(chart);  // the inputs stay as set for the whole run
        inputs_ = ruleInputsOf(chart);
    }
    const auto account = host.accounts.find(account_);
    if (account == host.accounts.end()) {
        return;
    }
    const double balance = account->second.cashBalance;
    const double equity = balance + account->second.openProfitLoss;
    const bool positionOpen = chart.position && chart.position->quantity != 0;
    DayRecord& day = dayAt(host.now, balance, equity, positionOpen);
    std::array<int32_t, 2> levels = {kLevelOff, kLevelOff};
    const std::optional<double> floor = readRules(day, outputs, equity, levels);
    readTargets(day, outputs, host.now, balance);
    // A level higher than any before on the day is where the study raised its alert.
    int32_t* worst[2] = {&day.dailyLevel, &day.drawdownLevel};
    for (int32_t rule = 0; rule < 2; ++rule) {
        // The floor of 0 keeps the step from OFF (-1) to OK (0) from being marked. A day that goes
        // 1, 3, 1, 3 gets two marks, at the first 1 and at the first 3.
        if (levels[rule] > std::max(*worst[rule], 0)) {
            day.marks.push_back({host.now, rule, levels[rule], equity});
        }
        *worst[rule] = std::max(*worst[rule], levels[rule]);
    }
    day.floor = floor;
    // Worked out again only once time has passed the stored reset, so a point exactly on it still
    // compares equal below and is flagged atReset.
    if (!upcomingReset_ || host.now > *upcomingReset_) {
        upcomingReset_ = nextReset(host.now - 1, *reset_);
    }
    day.samples.push_back({host.now, equity, balance, floor, host.now == *upcomingReset_});
    const bool dailyBreached = levels[0] == 3;
    const bool drawdownBreached = levels[1] == 3;
    if (!firstBreach_ && (dailyBreached || drawdownBreached)) {
        firstBreach_ = Breach{day.tradeDate, host.now, dailyBreached, drawdownBreached};
    }
}

// Compares the date with the last record only, so points must arrive in time order; going back to
// an earlier date would open a second record for it. The reference points into days_ and holds
// until the next record is pushed.
DayRecord& DayReport::dayAt(HostDateTime now, double balance, double equity, bool positionOpen) {
    const std::string date = tradeDateAt(now, *reset_);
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
    // The small allowance lets a move of exactly one cent count although the subtraction of two
    // large balances can come out a hair under 0.01. Once set, the flag stays, even if the balance
    // returns to its start.
    if (std::fabs(balance - day.startBalance) >= 0.01 - 1e-9 || positionOpen) {
        day.tradingDay = true;
    }
    return day;
}

std::optional<double> DayReport::readRules(DayRecord& day, const NewestOutputs& outputs,
                                           double equity, std::array<int32_t, 2>& levels) const {
    // An output of a rule that is off holds 0; the floor and the room to it are both 0 only
    // then (a floor at 0 leaves the room equal to the equity).
    const bool dailyOn = inputs_->dailyLimit > 0;
    const bool drawdownOn = *outputs[1] != 0 || *outputs[2] != 0;
    if (dailyOn) {
        day.dailyLimit = inputs_->dailyLimit;
        // With a limit of 1000 and 400 left, 600 is used. The field starts at 0, so a day whose
        // room never drops below the limit reports 0, not a negative use.
        day.maxDailyUsed = std::max(day.maxDailyUsed, inputs_->dailyLimit - *outputs[0]);
    }
    std::optional<double> floor;
    if (drawdownOn) {
        const double left = *outputs[1];
        // The outputs are single precision: the room is small enough to keep its cents, the
        // floor of a large account is not, so the floor is the fed equity less the room.
        floor = equity - left;
        // The optional tells "no figure yet" from a real 0: the first reading is taken as it is,
        // later ones only when lower.
        day.minDrawdownLeft = day.minDrawdownLeft ? std::min(*day.minDrawdownLeft, left) : left;
        day.drawdownRule = inputs_->drawdownRule;
    }
    // The levels as the study publishes them; off where it publishes none.
    const size_t levelColumns[2] = {kColumnDailyLevel, kColumnDrawdownLevel};
    for (size_t rule = 0; rule < 2; ++rule) {
        if (const std::optional<double>& published = outputs[levelColumns[rule]]) {
            // The level arrives as a floating-point output, so it is rounded before the cast, then
            // held between OFF and BREACHED. A rule with no published level keeps the kLevelOff
            // the caller put in.
            levels[rule] = std::clamp(static_cast<int32_t>(std::lround(*published)), kLevelOff,
                                      static_cast<int32_t>(AlertLevel::BREACHED));
        }
    }
    return floor;
}

void DayReport::readTargets(DayRecord& day, const NewestOutputs& outputs, HostDateTime now,
                            double balance) {
    // Needs all four outputs; when one is missing, the day's earlier target figures and
    // lastTargets_ stay as they were.
    if (!inputs_->targetsOn || !outputs[kColumnTargetState] || !outputs[kColumnTarget] ||
        !outputs[kColumnTradingDays] || !outputs[kColumnBestDay]) {
        return;
    }
    const TargetOutputs targets{*outputs[kColumnTarget], *outputs[kColumnTargetState] >= 0.5};
    day.targetReached = targets.reached;
    day.target = targets.target;
    day.tradingDays = static_cast<int32_t>(std::lround(*outputs[kColumnTradingDays]));
    day.bestDay = *outputs[kColumnBestDay];
    // Against the run's point before, which may be the last of the day before.
    if (lastTargets_ && targets.target > lastTargets_->target) {
        day.targetMarks.push_back({now, TargetMoment::Raised, balance});
    }
    if (lastTargets_ && targets.reached && !lastTargets_->reached) {
        day.targetMarks.push_back({now, TargetMoment::Reached, balance});
    }
    // Kept across days, so a target reached at a day's first point is still marked there. The
    // run's first reading has nothing to compare with and makes no mark, even if the target is
    // already reached.
    lastTargets_ = targets;
}

std::vector<std::string> shortSymbols(const TradesSetup& setup) {
    std::vector<std::string> names;
    if (setup.instruments.size() < 2) {
        return names;
    }
    std::set<std::string> roots;
    for (const Instrument& in : setup.instruments) {
        const std::string symbol = in.shown.empty() ? in.symbol : in.shown;
        names.push_back(contractRoot(symbol));
        roots.insert(names.back());
    }
    // Two contracts with the same root leave one root for two names, so every name falls back to
    // its full symbol; roots and full symbols are never mixed in one list.
    if (roots.size() < names.size()) {
        names.clear();
        for (const Instrument& in : setup.instruments) {
            names.push_back(in.shown.empty() ? in.symbol : in.shown);
        }
    }
    return names;
}

// Appends to each day's fills and carried positions, so a second call would list them twice.
// Before any evaluated point there is no session reset to date the trades by, and nothing happens.
void DayReport::addTrades(const TradesSetup& setup, const TradesTables& tables, double sizeFactor) {
    if (!reset_) {
        return;
    }
    const std::vector<std::string> symbols = shortSymbols(setup);
    const auto symbolOf = [&](int32_t instrument) {
        const auto i = static_cast<size_t>(instrument);
        return i < symbols.size() ? symbols[i] : std::string();
    };
    std::set<std::string> active;
    for (const std::vector<Bar>& bars : tables.bars) {
        for (const Bar& b : bars) {
            active.insert(tradeDateAt(b.time, *reset_));
        }
    }
    // The fills in time order: the position of each contract before a day's first fill of its
    // own day is the one carried in.
    std::vector<double> position(std::max<size_t>(setup.instruments.size(), 1), 0.0);
    // Shared by all days, so each fill is added to the running position once. Fills on dates
    // without a record still count toward the next recorded day. Buy 2 on the first day and sell 1
    // on the second: the second day carries in 2, the third 1.
    size_t next = 0;
    for (DayRecord& d : days_) {
        for (; next < tables.fills.size(); ++next) {
            const Fill& f = tables.fills[next];
            // Dates are compared as text, which follows time because they are written year first.
            // Stopping at the day's own date leaves its fills out of what it carried in.
            if (tradeDateAt(f.time, *reset_) >= d.tradeDate) {
                break;
            }
            position[static_cast<size_t>(f.instrument)] += f.side * f.quantity * sizeFactor;
        }
        for (size_t i = 0; i < position.size(); ++i) {
            // Sums of scaled quantities may not cancel to an exact 0, so a tiny remainder counts
            // as flat.
            if (std::fabs(position[i]) > 1e-9) {
                d.carriedIn.push_back({symbolOf(static_cast<int32_t>(i)), position[i]});
            }
        }
    }
    for (const Fill& f : tables.fills) {
        const std::string date = tradeDateAt(f.time, *reset_);
        active.insert(date);
        for (DayRecord& d : days_) {
            if (d.tradeDate == date) {
                d.fills.push_back(
                    {f.time, f.side, f.quantity * sizeFactor, symbolOf(f.instrument)});
                break;
            }
        }
    }
    for (DayRecord& d : days_) {
        d.traded = active.count(d.tradeDate) > 0;
    }
}

std::string DayReport::csvText() const {
    std::ostringstream out;
    out << kDaysHeader << '\n';
    writeRows(out);
    return out.str();
}

// The cells must keep the order of kDaysHeader. The "traded" column comes from tradingDay, not
// from the record's traded field, and max_daily_used is left empty when the daily level stayed OFF
// for the whole day. firstCell has to bring its own comma.
void DayReport::writeRows(std::ostream& out, const std::string& firstCell) const {
    for (const DayRecord& d : days_) {
        if (d.samples.empty()) {
            continue;
        }
        out << firstCell << d.tradeDate << ',' << plainMoney(d.startBalance) << ','
            << plainMoney(d.endBalance) << ',' << plainMoney(d.lowestEquity) << ','
            << plainMoney(d.highestEquity) << ','
            << (d.dailyLevel == kLevelOff ? std::string() : plainMoney(d.maxDailyUsed)) << ','
            << (d.minDrawdownLeft ? plainMoney(*d.minDrawdownLeft) : std::string()) << ','
            << (d.floor ? plainMoney(*d.floor) : std::string()) << ',' << levelText(d.dailyLevel)
            << ',' << levelText(d.drawdownLevel) << ',' << plainMoney(d.endBalance - d.startBalance)
            << ',' << (d.tradingDay ? "yes" : "no") << ','
            << (d.tradingDays ? std::to_string(*d.tradingDays) : std::string()) << ','
            << (d.bestDay ? plainMoney(*d.bestDay) : std::string()) << ','
            << (d.target ? plainMoney(*d.target) : std::string()) << ','
            << (d.targetReached ? (*d.targetReached ? "REACHED" : "OPEN") : "") << '\n';
    }
}

// Exactly one report gives the plain layout; any other number adds the account column, so an empty
// list yields just that longer header.
std::string daysCsvText(const std::vector<DayReport>& reports) {
    if (reports.size() == 1) {
        return reports.front().csvText();
    }
    std::ostringstream out;
    out << kDaysAccountColumn << ',' << kDaysHeader << '\n';
    for (const DayReport& report : reports) {
        report.writeRows(out, csvQuoted(report.account()) + ",");
    }
    return out.str();
}

void DayReport::printSummary(std::ostream& out, bool named) const {
    out << (named ? "trade days of " + account_ + ":\n" : std::string("trade days:\n"));
    for (const DayRecord& d : days_) {
        if (d.samples.empty()) {
            continue;
        }
        // OFF is -1, so a rule that is on outranks one that is off, and the day reads OFF only
        // when both are.
        const int32_t worst = std::max(d.dailyLevel, d.drawdownLevel);
        out << "  " << d.tradeDate << "  " << levelText(worst);
        if (worst > 0) {
            out << " (daily loss " << levelText(d.dailyLevel) << ", drawdown "
                << levelText(d.drawdownLevel) << ")";
        }
        out << "  end balance " << plainMoney(d.endBalance) << '\n';
    }
    if (named) {
        out << account_ << ": ";
    }
    if (firstBreach_) {
        const Breach& b = *firstBreach_;
        out << "first BREACHED: "
            << (b.daily && b.drawdown ? "daily loss and drawdown"
                                      : (b.daily ? "daily loss" : "drawdown"))
            << " on trade date " << b.tradeDate << " at " << sessionClockText(b.time, *reset_)
            << '\n';
    } else {
        out << "no rule was BREACHED\n";
    }
}

}  // namespace korvel::veskar::sim
