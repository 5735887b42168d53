// The result of one run of the rules engine, and the limit arithmetic at its centre.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "interface/civil_time.h"
#include "settings/limits_types.h"
#include "settings/rule_record.h"

namespace korvel::veskar {

struct RuleSettings;
struct StoredValues;

struct AlertEvent {
    RuleId rule = RuleId::DailyLoss;
    AlertLevel level = AlertLevel::OK;
    std::string text;
};

// One rule's standing: its limit, how much of it is used and left, and the level that gives.
// A rule that is off keeps every figure at 0 and the level at OK. For the targets the limit is
// the profit target (or, when only the days count, the minimum trading days), the used part the
// profit (or the days), and the level stays OK.
struct RuleResult {
    bool on = false;
    double limit = 0;  // the daily loss limit; the drawdown amount; the target
    double used = 0;
    double left = 0;
    double usedFraction = 0;
    AlertLevel level = AlertLevel::OK;
};

// The drawdown's result, with the floor its room is measured to.
struct DrawdownResult : RuleResult {
    double floor = std::numeric_limits<double>::quiet_NaN();  // NaN while the rule is off
};

// The figures of the evaluation's targets, while they are on.
struct TargetStanding {
    bool profitOn = false;    // a profit target is set, or a best-day share that makes one
    bool daysOn = false;      // a minimum of trading days is set
    bool bestDayOn = false;   // the best day's share of the profit is capped
    double bestShare = 0;     // that cap, 0.3 for 30 %
    double profit = 0;        // the closed balance less the account size
    int32_t tradingDays = 0;  // entered, counted at roll-overs, and today when traded
    int32_t minimumDays = 0;
    double bestDay = 0;        // the best day so far, today's profit included
    double todayProfit = 0;    // the balance less the session start balance
    double target = 0;         // the profit target in force
    bool raised = false;       // the best day's share sets the target, above the entered one
    bool raisedToday = false;  // today's profit raised it above the one the day started with
    bool profitHolds = false;  // the profit has reached the target in force
    bool reached = false;      // every target that is on holds
    int64_t reachedDay = 0;    // the trade day they were first reached, 0 never
};

// The targets' result, with their figures.
struct TargetResult : RuleResult, TargetStanding {};

// Every rule's result, each of its rule's type, and reached by the rule as a RuleResult.
struct RuleResults {
    RuleResult dailyLoss;
    DrawdownResult drawdown;
    TargetResult target;

    // A switch over every rule: one left out does not compile (-Wswitch).
    constexpr RuleResult& operator[](RuleId rule) {
        switch (rule) {
            case RuleId::DailyLoss:
                return dailyLoss;
            case RuleId::Drawdown:
                return drawdown;
            case RuleId::Target:
                return target;
        }
        return dailyLoss;
    }
    constexpr const RuleResult& operator[](RuleId rule) const {
        return const_cast<RuleResults&>(*this)[rule];
    }
};

// The chart's position and balance at its last evaluation with targets on, which tell an entry,
// a fill and a closed trade of another symbol apart.
struct TradeWatch {
    bool seen = false;
    double quantity = 0;
    double balance = 0;
    bool fillAwaitsBalance = false;  // a fill whose move of the balance has not come yet
};

struct Evaluation {
    bool needsInput = false;
    bool fromChartSymbol = false;
    RuleResults rules;
    double equity = 0;
    double balance = 0;
    double openProfitLoss = 0;
    double dailyBaseline = 0;
    // To the next session reset: the engine counts them on the session zone's wall clock, and
    // the call cycle counts them again on the host's clock, which the panel shows.
    int64_t secondsToReset = 0;
    std::string tradeDateText;
    int64_t tradeDateDay = 0;  // the trade day and reset time tradeDateText was made
    TimeOfDay tradeDateReset =
        TimeOfDay{-1};       // for, so one written over another makes it once a day
    bool clockSeen = false;  // the latest session clock of this chart's evaluations
    SessionSeconds latestNow;
    // A record ahead of this chart's clock is told once per day it holds.
    int64_t apartDayTold = std::numeric_limits<int64_t>::min();
    // The session start balance input at the last evaluation (-1 before the first), so that a
    // value entered again after 0 is applied again.
    double lastEnteredStart = -1;
    TradeWatch tradeWatch;
    std::vector<AlertEvent> alerts;
    std::vector<std::string> logLines;
    std::vector<std::string> notes;
    bool changed = false;
    bool saveNow = false;
};

// Fills every rule's result, the money figures and the daily baseline.
void evaluateLimits(const RuleSettings& settings, const StoredValues& stored, double balance,
                    double openProfitLoss, double equity, Evaluation& evaluation);

// True when a rule that is on stands at the level (the targets' level stays OK).
bool anyRuleAt(const Evaluation& evaluation, AlertLevel level);

AlertLevel levelFromUsage(double left, double usedFraction, const RuleSettings& settings);

const char* drawdownTypeName(DrawdownType type);

}  // namespace korvel::veskar
