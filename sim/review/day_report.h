// What the study reported for each trade date of a trades run: days.csv, the day pictures and
// the summary. The trade date comes from the session reset the inputs set, the money from what
// was fed to the account and from the study's outputs (found by their registered names): the
// level of each rule from its level output, the targets from theirs. Neither the panel's texts
// nor the Message Log are read, and no level is worked out here: the figures are the study's.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "play/rule_inputs.h"
#include "play/run_files.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

inline constexpr const char* kDaysHeader =
    "trade_date,start_balance,end_balance,lowest_equity,highest_equity,max_daily_used,"
    "min_drawdown_left,floor,daily_level,drawdown_level,day_profit,traded,trading_days,best_day,"
    "target,target_state";

// The first column of days.csv in a run of several accounts.
inline constexpr const char* kDaysAccountColumn = "account";

inline constexpr int32_t kLevelOff = -1;

// One evaluated point of a day.
struct DaySample {
    HostDateTime time = 0;  // UTC
    double equity = 0;
    double balance = 0;
    std::optional<double> floor;
    bool atReset = false;  // the call at the session reset, before the day's own points
};

// A newly reported level: the first evaluation of the day that showed it.
struct DayMark {
    HostDateTime time = 0;
    int32_t rule = 0;  // 0 daily loss, 1 drawdown
    int32_t level = 0;
    double equity = 0;
};

// A moment of the evaluation, read from the targets' outputs against the run's point before:
// the target in force ("Target") rose, or the targets ("Target State") turned from open to
// reached.
enum class TargetMoment { Raised, Reached };

struct DayTargetMark {
    HostDateTime time = 0;
    TargetMoment moment = TargetMoment::Raised;
    double balance = 0;  // the closed balance, the one the target counts
};

// A fill of the day, marked on its picture.
struct DayFill {
    HostDateTime time = 0;
    int32_t side = 0;  // +1 buy, -1 sell
    double quantity = 0;
    std::string symbol;  // short name of its contract; empty when the run has one
};

// A position open when the day began, carried in from the day before.
struct CarriedPosition {
    std::string symbol;   // short name of its contract; empty when the run has one
    double quantity = 0;  // signed: long > 0
};

struct DayRecord {
    std::string tradeDate;  // as the study names it
    double startBalance = 0;
    double endBalance = 0;
    double lowestEquity = 0;
    double highestEquity = 0;
    double maxDailyUsed = 0;
    std::optional<double> dailyLimit;
    std::optional<double> minDrawdownLeft;
    std::optional<double> floor;  // at the day's last evaluation
    std::string drawdownRule;     // as the inputs name it: "Trailing end-of-day, stops at start"
    int32_t dailyLevel = kLevelOff;
    int32_t drawdownLevel = kLevelOff;
    std::vector<DaySample> samples;
    std::vector<DayMark> marks;
    std::vector<DayTargetMark> targetMarks;
    std::vector<DayFill> fills;
    std::vector<CarriedPosition> carriedIn;
    bool traded = false;  // the tables hold bars or fills of the trade date
    // The balance moved a cent from the day's start or a position was open at an evaluation,
    // as the study counts a trading day.
    bool tradingDay = false;
    // The targets' outputs at the day's last evaluation; empty with the targets off.
    std::optional<int32_t> tradingDays;
    std::optional<double> bestDay;
    std::optional<double> target;  // the target in force, after the best day's raise
    std::optional<bool> targetReached;
};

// The short names of the contracts on the pictures: the root symbols (MES, MNQ) when they tell
// the contracts apart, else the symbols; none when the run has one contract.
std::vector<std::string> shortSymbols(const TradesSetup& setup);

// Two decimals, locale-independent, no grouping ("-1150.00").
std::string plainMoney(double value);
// OK, WARNING, CRITICAL, BREACHED or OFF.
const char* levelText(int32_t level);

class DayReport {
  public:
    explicit DayReport(std::string account);
    // Reads the outputs and the account after each point's calls.
    void observe(const Host& host, const Chart& chart);

    const std::string& account() const { return account_; }
    const std::vector<DayRecord>& days() const { return days_; }
    // Hands each fill to the day of its trade date, and each day the positions open at its
    // start and whether the tables hold bars or fills of it; the quantities as the account
    // traded them, the fills' times the account's size factor.
    void addTrades(const TradesSetup& setup, const TradesTables& tables, double sizeFactor = 1);
    // True once an evaluation showed a rule BREACHED.
    bool breached() const { return firstBreach_.has_value(); }
    // days.csv: one row per reported trade date.
    std::string csvText() const;
    // The rows of days.csv, each begun with a cell (the account's, with its comma) when given.
    void writeRows(std::ostream& out, const std::string& firstCell = {}) const;
    // The days with their worst level and the first BREACHED, its time on the session zone's
    // clock; named, under a heading of the account and with the account before the verdict.
    void printSummary(std::ostream& out, bool named = false) const;

  private:
    // The record of the trade date at now, opened with the balance at its first evaluation, with
    // the figures of this evaluation taken in.
    DayRecord& dayAt(HostDateTime now, double balance, double equity, bool positionOpen);
    // The loss rules' figures of an evaluation and their levels; the floor, when the drawdown
    // rule is on.
    std::optional<double> readRules(DayRecord& day, const NewestOutputs& outputs, double equity,
                                    std::array<int32_t, 2>& levels) const;
    // The targets' figures, and their moments against the run's evaluation before.
    void readTargets(DayRecord& day, const NewestOutputs& outputs, HostDateTime now,
                     double balance);

    std::string account_;
    std::optional<SessionReset> reset_;
    std::optional<RuleInputs> inputs_;
    std::optional<HostDateTime> upcomingReset_;
    std::vector<DayRecord> days_;
    // The targets' outputs at the run's last evaluation, to tell their moments by.
    struct TargetOutputs {
        double target = 0;
        bool reached = false;
    };
    std::optional<TargetOutputs> lastTargets_;
    struct Breach {
        std::string tradeDate;
        HostDateTime time = 0;
        bool daily = false, drawdown = false;
    };
    std::optional<Breach> firstBreach_;
};

// days.csv of a run: the one account's days as csvText gives them, or with several accounts a
// first column, account, and the days of each account in turn, in the order given.
std::string daysCsvText(const std::vector<DayReport>& reports);

}  // namespace korvel::veskar::sim
