#include "rules/alerts.h"

#include <cstdint>
#include <string>

#include "format/format.h"
#include "rules/limits.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

constexpr const char* kNothingClosed = " | read-only, nothing was closed";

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

void addEvent(Evaluation& evaluation, int32_t rule, AlertLevel level, const std::string& text) {
    evaluation.alerts.push_back(AlertEvent{rule, level, text});
    evaluation.logLines.push_back(text);
}

}  // namespace

void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix) {
    if (evaluation.dailyOn && raiseReported(stored.dailyLevelAlerted, evaluation.dailyLevel)) {
        const AlertLevel level = evaluation.dailyLevel;
        std::string text = prefix + "Daily loss " + levelName(level) + " | used " +
                           formatMoney(evaluation.dailyUsed) + " of " +
                           formatMoney(evaluation.dailyLimit) + " (" +
                           formatPercent(evaluation.dailyUsedFraction) + ")";
        if (level == AlertLevel::BREACHED) {
            text += kNothingClosed;
        } else {
            text += " | left " + formatMoney(evaluation.dailyLeft);
        }
        addEvent(evaluation, 0, level, text);
    }

    if (evaluation.drawdownOn &&
        raiseReported(stored.drawdownLevelAlerted, evaluation.drawdownLevel)) {
        const AlertLevel level = evaluation.drawdownLevel;
        std::string text = prefix + "Drawdown " + levelName(level) + " | ";
        if (level == AlertLevel::BREACHED) {
            text += "equity " + formatMoney(evaluation.equity) + " <= floor " +
                    formatMoney(evaluation.floor) + kNothingClosed;
        } else {
            text += "left " + formatMoney(evaluation.drawdownLeft) + " of " +
                    formatMoney(evaluation.drawdownAmount) + " | equity " +
                    formatMoney(evaluation.equity) + " | floor " + formatMoney(evaluation.floor);
        }
        addEvent(evaluation, 1, level, text);
    }
}

}  // namespace korvel::veskar
