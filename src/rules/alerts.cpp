/*
 * Turns evaluated rules into log lines and alerts, and marks in the StoredValues record what has
 * been told so that it is not repeated. A table gives each rule a test, a report function and, for
 * the loss rules, a function that writes the figures. hasNewLevel runs the tests and changes
 * nothing; reportNewLevels runs the reports, which repeat their own test, append to the evaluation
 * and then mark the record. The two agree only when given the same evaluation, record and Telling.
 */
#include "rules/alerts.h"

#include <cstdint>
#include <string>
#include <utility>

#include "format/format.h"
#include "rules/limits.h"
#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

// Ends the text of a breached loss rule, where the amount left would otherwise stand.
constexpr const char* kNothingClosed = " | read-only, nothing was closed";

// What follows "<rule> <LEVEL> | " in a rule's alert.
void appendDailyLossFigures(std::string& text, const Evaluation& evaluation) {
    const RuleResult& daily = evaluation.rules.dailyLoss;
    text += "used " + formatMoney(daily.used) + " of " + formatMoney(daily.limit) + " (" +
            formatPercent(daily.usedFraction) + ")";
    if (daily.level == AlertLevel::BREACHED) {
        text += kNothingClosed;
    } else {
        text += " | left " + formatMoney(daily.left);
    }
}

void appendDrawdownFigures(std::string& text, const Evaluation& evaluation) {
    const DrawdownResult& drawdown = evaluation.rules.drawdown;
    if (drawdown.level == AlertLevel::BREACHED) {
        text += "equity " + formatMoney(evaluation.equity) + " <= floor " +
                formatMoney(drawdown.floor) + kNothingClosed;
    } else {
        text += "left " + formatMoney(drawdown.left) + " of " + formatMoney(drawdown.limit) +
                " | equity " + formatMoney(evaluation.equity) + " | floor " +
                formatMoney(drawdown.floor);
    }
}

// A level is news only when it is above the one already told today; the told one never falls
// within a trade day.
bool above(AlertLevel level, int32_t told) {
    // Compares plain numbers, so AlertLevel has to list its levels in rising severity. With 2
    // told, a fall to 1 and a return to 2 stay silent; only 3 would be news.
    return static_cast<int32_t>(level) > told;
}

void raiseTo(int32_t& told, AlertLevel level) {
    if (above(level, told)) {
        told = static_cast<int32_t>(level);
    }
}

// The line and the alert of one piece of news, each where it is new.
void tell(Evaluation& evaluation, RuleId rule, AlertLevel level, std::string text, bool line,
          bool alert) {
    // The line takes a copy and must come first, since the alert below moves the text away.
    if (line) {
        evaluation.logLines.push_back(text);
    }
    if (alert) {
        evaluation.alerts.push_back(AlertEvent{rule, level, std::move(text)});
    }
}

using AppendFigures = void (*)(std::string&, const Evaluation&);

// A loss rule tells each new level once per trade day, as an alert and as a line.
bool levelIsNew(RuleId rule, const Evaluation& evaluation, const StoredValues& stored,
                Telling telling) {
    const RuleResult& result = evaluation.rules[rule];
    // A rule that is off is never news, and a channel that is off does not count, however high the
    // level.
    return result.on &&
           ((telling.alerts && above(result.level, toldLevel(stored, rule, Told::Alert))) ||
            (telling.lines && above(result.level, toldLevel(stored, rule, Told::Line))));
}

void reportLevel(RuleId rule, AppendFigures figures, Evaluation& evaluation, StoredValues& stored,
                 const std::string& prefix, Telling telling) {
    const RuleResult& result = evaluation.rules[rule];
    if (!levelIsNew(rule, evaluation, stored, telling)) {
        return;
    }
    // Alerts and lines keep separate told levels. With 1 alerted, 2 logged and a result of 2, only
    // an alert goes out; a level logged while alerts were off is thus still news once they are on.
    int32_t alerted = toldLevel(stored, rule, Told::Alert);
    int32_t logged = toldLevel(stored, rule, Told::Line);
    const bool alert = telling.alerts && above(result.level, alerted);
    const bool line = telling.lines && above(result.level, logged);
    if (alert) {
        raiseTo(alerted, result.level);
    }
    if (line) {
        raiseTo(logged, result.level);
    }
    // Both levels are written back together; the one of a channel that told nothing keeps its old
    // value.
    setToldLevels(stored, rule, alerted, logged);
    std::string text = prefix + ruleRecord(rule).label + " " + levelName(result.level) + " | ";
    figures(text, evaluation);
    tell(evaluation, rule, result.level, std::move(text), line, alert);
}

// The targets tell a raise once per trade day and their being reached once per evaluation. Their
// alerts carry the level OK, so a new loss level of the same call is the alert raised.
bool targetIsNew(RuleId /*rule*/, const Evaluation& evaluation, const StoredValues& stored,
                 Telling telling) {
    const TargetResult& t = evaluation.rules.target;
    // With both channels off nothing is news and no flag gets set, so a raise or a reached target
    // waits until a channel is on.
    return t.on && (telling.alerts || telling.lines) &&
           ((t.raisedToday && !stored.raiseAlertedToday) || (t.reached && !stored.targetAlerted));
}

void reportTarget(RuleId rule, AppendFigures /*figures*/, Evaluation& evaluation,
                  StoredValues& stored, const std::string& prefix, Telling telling) {
    if (!targetIsNew(rule, evaluation, stored, telling)) {
        return;
    }
    const TargetStanding& t = evaluation.rules.target;
    if (t.raisedToday && !stored.raiseAlertedToday) {
        // One flag serves both channels: a raise told only as a line is not told again as an
        // alert. The same holds for targetAlerted below.
        stored.raiseAlertedToday = true;
        tell(evaluation, rule, AlertLevel::OK,
             prefix + "Target raised by the best day | best day " + formatMoney(t.bestDay) +
                 " needs a profit of " + formatMoney(t.target) + " (at most " +
                 formatPercent(t.bestShare) + ")",
             telling.lines, telling.alerts);
    }
    // Not an else: a target raised and reached in the same evaluation gives two pieces of news,
    // the raise first.
    if (t.reached && !stored.targetAlerted) {
        stored.targetAlerted = true;
        std::string text = prefix + "Target REACHED | ";
        appendTargetParts(text, evaluation, " | ");
        tell(evaluation, rule, AlertLevel::OK, std::move(text), telling.lines, telling.alerts);
    }
}

// What a rule tells, and how.
struct RuleAlerts {
    bool (*isNew)(RuleId, const Evaluation&, const StoredValues&, Telling);
    void (*report)(RuleId, AppendFigures, Evaluation&, StoredValues&, const std::string&, Telling);
    AppendFigures figures;  // what follows "<rule> <LEVEL> | " in a level's alert
};

// The loss rules share their functions and differ only in the figures. The target can have a null
// there because reportTarget never calls it.
constexpr PerRule<RuleAlerts> kRuleAlerts = perRule<RuleAlerts>({
    {RuleId::DailyLoss, {&levelIsNew, &reportLevel, &appendDailyLossFigures}},
    {RuleId::Drawdown, {&levelIsNew, &reportLevel, &appendDrawdownFigures}},
    {RuleId::Target, {&targetIsNew, &reportTarget, nullptr}},
});

}  // namespace

void appendTargetParts(std::string& text, const Evaluation& evaluation, const char* separator) {
    const TargetStanding& t = evaluation.rules.target;
    // Stays empty until a part is written, so the text never starts with a separator: with the
    // profit part off it begins "days 3 of 5".
    const char* between = "";
    if (t.profitOn) {
        text += "profit ";
        text += formatMoney(t.profit);
        text += " of ";
        text += formatMoney(t.target);
        if (t.raised) {
            text += " (raised)";
        }
        between = separator;
    }
    if (t.daysOn) {
        text += between;
        text += "days ";
        text += std::to_string(t.tradingDays);
        text += " of ";
        text += std::to_string(t.minimumDays);
        between = separator;
    }
    if (t.bestDayOn) {
        text += between;
        text += "best day ";
        text += formatMoney(t.bestDay);
        // The share is left out without a profit, where the division would be by zero or give a
        // negative share. A best day of 300 in a profit of 1000 gives 0.3.
        if (t.profit > 0) {
            text += " (";
            text += formatShareBeside(t.bestDay / t.profit, t.bestShare);
            text += ")";
        }
    }
}

Telling tellingOf(const RuleSettings& settings) {
    return {settings.alertsOn, settings.logOn};
}

bool hasNewLevel(const Evaluation& evaluation, const StoredValues& stored, Telling telling) {
    bool news = false;
    // Unrolled at compile time, so that each rule's test is called directly.
    forEachRule([&]<RuleId Rule>() {
        // Once one rule has news, the short circuit skips the tests of the rest.
        news = news || kRuleAlerts[Rule].isNew(Rule, evaluation, stored, telling);
    });
    return news;
}

void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix,
                     Telling telling) {
    for (const RuleId rule : kRuleIds) {
        const RuleAlerts& alerts = kRuleAlerts[rule];
        // Called for every rule, news or not, as each report returns early by its own test. A
        // second call with the same arguments adds nothing, because the first has marked the
        // record.
        alerts.report(rule, alerts.figures, evaluation, stored, prefix, telling);
    }
}

}  // namespace korvel::veskar
