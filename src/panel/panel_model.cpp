#include "panel/panel_model.h"

#include "panel/format.h"
#include "rules/limits.h"
#include "settings/rule_settings.h"

namespace korvel::veskar {

namespace {

// A NaN or negative fraction shows an empty bar; an overrun shows a full one.
double barFraction(double usedFraction) {
    if (!(usedFraction > 0)) {
        return 0;
    }
    return usedFraction > 1 ? 1 : usedFraction;
}

}  // namespace

PanelModel buildPanel(const Evaluation& evaluation, const RuleSettings& settings,
                      const std::string& accountName, const std::string& accountLabel,
                      bool simulated) {
    PanelModel panel;
    panel.accountLine =
        buildAccountLine(accountName, accountLabel, simulated, evaluation.fromChartSymbol);
    if (evaluation.needsInput) {
        panel.message =
            evaluation.notes.empty()
                ? std::string("Enter the account size or today's session start balance.")
                : evaluation.notes.front();
        panel.messageIsWarning = true;
        return panel;
    }
    const double stopBase =
        settings.accountSize > 0 ? settings.accountSize : evaluation.dailyBaseline;
    panel.lines.push_back(buildDailyLossLine(evaluation));
    panel.lines.push_back(buildDrawdownLine(evaluation, settings, stopBase));
    panel.totals = "Equity " + formatMoney(evaluation.equity) + "   Balance " +
                   formatMoney(evaluation.balance) + "   Open P&L " +
                   formatMoney(evaluation.openProfitLoss);
    panel.resetCountdown = "Resets in " + formatDuration(evaluation.secondsToReset);
    panel.notes = evaluation.notes;
    return panel;
}

PanelLine buildDailyLossLine(const Evaluation& evaluation) {
    PanelLine line;
    line.label = "Daily loss";
    if (!evaluation.dailyOn) {
        line.status = "OFF";
        line.detail = "no daily limit set";
        return line;
    }
    line.hasLevel = true;
    line.level = evaluation.dailyLevel;
    line.status = levelName(evaluation.dailyLevel);
    line.usedFraction = barFraction(evaluation.dailyUsedFraction);
    line.valueText = evaluation.dailyLevel == AlertLevel::BREACHED
                         ? std::string("limit reached")
                         : formatMoney(evaluation.dailyLeft) + " left";
    // The percentage keeps the overrun the bar cannot show.
    line.detail = "used " + formatMoney(evaluation.dailyUsed) + " of " +
                  formatMoney(evaluation.dailyLimit) + " (" +
                  formatPercent(evaluation.dailyUsedFraction) + ")";
    return line;
}

PanelLine buildDrawdownLine(const Evaluation& evaluation, const RuleSettings& settings,
                            double stopBase) {
    PanelLine line;
    line.label = "Drawdown";
    if (!evaluation.drawdownOn) {
        line.status = "OFF";
        line.detail = "no drawdown type set";
        return line;
    }
    line.hasLevel = true;
    line.level = evaluation.drawdownLevel;
    line.status = levelName(evaluation.drawdownLevel);
    line.usedFraction = barFraction(evaluation.drawdownUsedFraction);
    line.valueText = evaluation.drawdownLevel == AlertLevel::BREACHED
                         ? std::string("floor reached")
                         : formatMoney(evaluation.drawdownLeft) + " left";
    line.detail =
        "floor " + formatMoney(evaluation.floor) + ", " + drawdownTypeName(settings.drawdownType);
    const bool trailing = settings.drawdownType == DrawdownType::TrailingIntraday ||
                          settings.drawdownType == DrawdownType::TrailingEndOfDay;
    if (settings.floorStopsAtAccountSize && trailing) {
        line.detail += ", stops at " + formatMoney(stopBase + settings.floorStopOffset);
    }
    return line;
}

std::string buildAccountLine(const std::string& accountName, const std::string& accountLabel,
                             bool simulated, bool fromChartSymbol) {
    std::string text = accountName.empty() ? std::string("no account") : accountName;
    if (!accountLabel.empty()) {
        text += " | " + accountLabel;
    }
    if (simulated) {
        text += " | simulated";
    }
    text += fromChartSymbol ? " | chart symbol" : " | account data";
    return text;
}

PanelModel buildMessagePanel(const std::string& accountText, const std::string& message,
                             bool messageIsWarning) {
    PanelModel panel;
    panel.accountLine = accountText;
    panel.message = message;
    panel.messageIsWarning = messageIsWarning;
    return panel;
}

}  // namespace korvel::veskar
