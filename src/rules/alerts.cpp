#include "rules/alerts.h"

#include <cstdint>
#include <string>

#include "format/format.h"
#include "rules/limits.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

constexpr const char* kNothingClosed = " | read-only, nothing was closed";

// What follows "<rule> <LEVEL> | " in a rule's alert.
void appendDailyLossFigures(std::string& text, const Evaluation& evaluation) {
    const RuleResult& daily = evaluation.rules[RuleId::DailyLoss];
    text += "used " + formatMoney(daily.used) + " of " + formatMoney(daily.limit) + " (" +
            formatPercent(daily.usedFraction) + ")";
    if (daily.level == AlertLevel::BREACHED) {
        text += kNothingClosed;
    } else {
        text += " | left " + formatMoney(daily.left);
    }
}

void appendDrawdownFigures(std::string& text, const Evaluation& evaluation) {
    const RuleResult& drawdown = evaluation.rules[RuleId::Drawdown];
    if (drawdown.level == AlertLevel::BREACHED) {
        text += "equity " + formatMoney(evaluation.equity) + " <= floor " +
                formatMoney(evaluation.floor) + kNothingClosed;
    } else {
        text += "left " + formatMoney(drawdown.left) + " of " + formatMoney(drawdown.limit) +
                " | equity " + formatMoney(evaluation.equity) + " | floor " +
                formatMoney(evaluation.floor);
    }
}

using AppendFigures = void (*)(std::string&, const Evaluation&);
constexpr AppendFigures kAlertFigures[kRuleCount] = {&appendDailyLossFigures,
                                                     &appendDrawdownFigures};

// A level counts only when it is above the one already reported today; the stored one
// never falls within a trade day.
bool raiseReported(int32_t& reported, AlertLevel level) {
    const auto value = static_cast<int32_t>(level);
    if (value <= reported) {
        return false;
    }
    reported = value;
    return true;
}

}  // namespace

bool hasNewLevel(const Evaluation& evaluation, const StoredValues& stored) {
    for (const RuleId rule : kRuleIds) {
        const RuleResult& result = evaluation.rules[rule];
        if (result.on && static_cast<int32_t>(result.level) > stored.levelAlerted[rule]) {
            return true;
        }
    }
    return false;
}

void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix) {
    for (const RuleId rule : kRuleIds) {
        const RuleResult& result = evaluation.rules[rule];
        if (!result.on || !raiseReported(stored.levelAlerted[rule], result.level)) {
            continue;
        }
        std::string text = prefix + ruleLabel(rule) + " " + levelName(result.level) + " | ";
        kAlertFigures[static_cast<size_t>(rule)](text, evaluation);
        evaluation.alerts.push_back(AlertEvent{rule, result.level, text});
        evaluation.logLines.push_back(text);
    }
}

}  // namespace korvel::veskar
