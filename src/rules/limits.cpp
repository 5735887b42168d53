#include "rules/limits.h"

#include <cmath>
#include <limits>

#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

constexpr double levelTolerance = 1e-9;
// A profit within the stored figures' resolution of the target has reached it.
constexpr double kReachedTolerance = 1e-7;

// The loss of equity below the day's baseline, against the daily loss limit.
void computeDailyLoss(const RuleSettings& settings, const StoredValues& /*stored*/,
                      Evaluation& evaluation) {
    RuleResult& result = evaluation.rules.dailyLoss;
    if (!(settings.dailyLossLimit > 0)) {
        return;
    }
    result.on = true;
    result.limit = settings.dailyLossLimit;
    const double loss = evaluation.dailyBaseline - evaluation.equity;
    result.used = loss > 0 ? loss : 0;
    result.left = result.limit - result.used;
    result.usedFraction = result.used / result.limit;
}

// The room of equity above the floor: the drawdown amount below the account size (static), the
// highest equity (intraday) or the highest close (end of day); a trailing floor may stop at the
// account size plus the offset.
void computeDrawdown(const RuleSettings& settings, const StoredValues& stored,
                     Evaluation& evaluation) {
    DrawdownResult& result = evaluation.rules.drawdown;
    if (settings.drawdownType == DrawdownType::Off || !(settings.drawdownAmount > 0)) {
        return;
    }
    double floor = 0;
    switch (settings.drawdownType) {
        case DrawdownType::Static:
            floor = stored.accountSize - settings.drawdownAmount;
            break;
        case DrawdownType::TrailingIntraday:
            floor = stored.highestEquity - settings.drawdownAmount;
            break;
        case DrawdownType::TrailingEndOfDay:
            floor = stored.highestClose - settings.drawdownAmount;
            break;
        default:
            floor = 0;
            break;
    }
    if (settings.floorStopsAtAccountSize && settings.drawdownType != DrawdownType::Static) {
        const double stop = stored.accountSize + settings.floorStopOffset;
        if (stop < floor) {
            floor = stop;
        }
    }
    result.floor = floor;
    result.on = true;
    result.limit = settings.drawdownAmount;
    result.left = evaluation.equity - floor;
    const double used = result.limit - result.left;
    result.used = used > 0 ? used : 0;
    result.usedFraction = result.used / result.limit;
}

// The targets of an evaluation that passes the account: a profit, raised when the best day would
// be more than its share of it, and a number of days with a trade. Open profit does not count:
// only the closed balance passes an evaluation.
void computeTarget(const RuleSettings& settings, const StoredValues& stored,
                   Evaluation& evaluation) {
    TargetResult& result = evaluation.rules.target;
    if (!targetsOn(settings)) {
        return;
    }
    TargetStanding& t = result;
    t.profitOn = profitTargetOn(settings);
    t.daysOn = settings.minimumTradingDays > 0;
    t.bestDayOn = settings.bestDayPercent > 0;
    t.bestShare = settings.bestDayPercent / 100;
    t.minimumDays = settings.minimumTradingDays;
    t.profit = evaluation.balance - stored.accountSize;
    t.tradingDays =
        settings.tradingDaysSoFar + stored.tradingDaysCounted + (stored.tradedToday ? 1 : 0);
    const double bestBefore =
        stored.bestDay > settings.bestDaySoFar ? stored.bestDay : settings.bestDaySoFar;
    t.todayProfit = evaluation.balance - stored.sessionStartBalance;
    t.bestDay = t.todayProfit > bestBefore ? t.todayProfit : bestBefore;
    t.target = settings.profitTarget;
    if (t.bestDayOn && t.bestDay > 0) {
        // Multiplied first: 1,500 at 40 % is 3,750 exactly. An amount to reach is rounded up to
        // the cent: 2,000 at 45 % needs 4,444.45, and 4,444.44 is still short.
        const double needed =
            std::ceil(t.bestDay * 100 / settings.bestDayPercent * 100 - 1e-6) / 100;
        if (needed > t.target) {
            t.target = needed;
            t.raised = true;
        }
    }
    t.raisedToday = t.raised && t.todayProfit > bestBefore;
    // Without any profit there is nothing to pass, even where the target is still 0.
    t.profitHolds = t.profit >= t.target - kReachedTolerance && t.profit > 0;
    t.reached = (!t.profitOn || t.profitHolds) && (!t.daysOn || t.tradingDays >= t.minimumDays);
    t.reachedDay = stored.reachedDay;

    result.on = true;
    result.limit = t.profitOn ? t.target : t.minimumDays;
    result.used = t.profitOn ? t.profit : t.tradingDays;
    result.left = result.limit - result.used;
    result.usedFraction = result.used / result.limit;
}

// Fills the rule's result in the evaluation, which starts at its off values.
using Compute = void (*)(const RuleSettings&, const StoredValues&, Evaluation&);

constexpr PerRule<Compute> kComputations = perRule<Compute>({
    {RuleId::DailyLoss, &computeDailyLoss},
    {RuleId::Drawdown, &computeDrawdown},
    {RuleId::Target, &computeTarget},
});

}  // namespace

void evaluateLimits(const RuleSettings& settings, const StoredValues& stored, double balance,
                    double openProfitLoss, double equity, Evaluation& evaluation) {
    const double baseline = (settings.dailyLossMeasuredFrom == 1 &&
                             stored.sessionStartEquity > stored.sessionStartBalance)
                                ? stored.sessionStartEquity
                                : stored.sessionStartBalance;
    evaluation.balance = balance;
    evaluation.openProfitLoss = openProfitLoss;
    evaluation.equity = equity;
    evaluation.dailyBaseline = baseline;
    evaluation.rules = RuleResults{};
    // Unrolled at compile time, so that each rule's function is called directly.
    forEachRule([&]<RuleId Rule>() {
        kComputations[Rule](settings, stored, evaluation);
        RuleResult& result = evaluation.rules[Rule];
        if (ruleRecord(Rule).levels && result.on) {
            result.level = levelFromUsage(result.left, result.usedFraction, settings);
        }
    });
}

bool anyRuleAt(const Evaluation& evaluation, AlertLevel level) {
    for (const RuleId rule : kRuleIds) {
        const RuleResult& result = evaluation.rules[rule];
        if (result.on && result.level == level) {
            return true;
        }
    }
    return false;
}

AlertLevel levelFromUsage(double left, double usedFraction, const RuleSettings& settings) {
    // A NaN fails every comparison below and so lands on OK.
    if (left <= levelTolerance) {
        return AlertLevel::BREACHED;
    }
    const double percent = usedFraction * 100;
    if (percent >= settings.criticalPercent - levelTolerance) {
        return AlertLevel::CRITICAL;
    }
    if (percent >= settings.warningPercent - levelTolerance) {
        return AlertLevel::WARNING;
    }
    return AlertLevel::OK;
}

const char* drawdownTypeName(DrawdownType type) {
    switch (type) {
        case DrawdownType::Static:
            return "static";
        case DrawdownType::TrailingIntraday:
            return "intraday trailing";
        case DrawdownType::TrailingEndOfDay:
            return "end-of-day trailing";
        case DrawdownType::Off:
        default:
            return "off";
    }
}

}  // namespace korvel::veskar
