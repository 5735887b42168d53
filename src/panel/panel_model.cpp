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

// The builders below rewrite texts in place: a panel rebuilt every call keeps the buffers
// of the previous one, so an evaluated call allocates only when a text outgrows them.

// The part both rule rows share; false when the rule is off, which completes the row.
bool writeRuleRow(PanelLine& line, const char* label, bool on, AlertLevel level,
                  double usedFraction, double left, const char* reachedText,
                  const char* offDetail) {
    line.label = label;
    line.valueText.clear();
    if (!on) {
        line.hasLevel = false;
        line.level = AlertLevel::OK;
        line.status = "OFF";
        line.usedFraction = 0;
        line.detail = offDetail;
        return false;
    }
    line.hasLevel = true;
    line.level = level;
    line.status = levelName(level);
    line.usedFraction = barFraction(usedFraction);
    if (level == AlertLevel::BREACHED) {
        line.valueText = reachedText;
    } else {
        line.valueText += formatMoney(left);
        line.valueText += " left";
    }
    return true;
}

void writeDailyLossLine(PanelLine& line, const Evaluation& evaluation) {
    if (!writeRuleRow(line, "Daily loss", evaluation.dailyOn, evaluation.dailyLevel,
                      evaluation.dailyUsedFraction, evaluation.dailyLeft, "limit reached",
                      "no daily limit set")) {
        return;
    }
    // The percentage keeps the overrun the bar cannot show.
    line.detail = "used ";
    line.detail += formatMoney(evaluation.dailyUsed);
    line.detail += " of ";
    line.detail += formatMoney(evaluation.dailyLimit);
    line.detail += " (";
    line.detail += formatPercent(evaluation.dailyUsedFraction);
    line.detail += ")";
}

void writeDrawdownLine(PanelLine& line, const Evaluation& evaluation, const RuleSettings& settings,
                       double stopBase) {
    if (!writeRuleRow(line, "Drawdown", evaluation.drawdownOn, evaluation.drawdownLevel,
                      evaluation.drawdownUsedFraction, evaluation.drawdownLeft, "floor reached",
                      "no drawdown type set")) {
        return;
    }
    line.detail = "floor ";
    line.detail += formatMoney(evaluation.floor);
    line.detail += ", ";
    line.detail += drawdownTypeName(settings.drawdownType);
    const bool trailing = settings.drawdownType == DrawdownType::TrailingIntraday ||
                          settings.drawdownType == DrawdownType::TrailingEndOfDay;
    if (settings.floorStopsAtAccountSize && trailing) {
        line.detail += ", stops at ";
        line.detail += formatMoney(stopBase + settings.floorStopOffset);
    }
}

void writeAccountLine(std::string& text, const std::string& accountName,
                      const std::string& accountLabel, bool simulated, bool fromChartSymbol) {
    if (accountName.empty()) {
        text = "no account";
    } else {
        text = accountName;
    }
    if (!accountLabel.empty()) {
        text += " | ";
        text += accountLabel;
    }
    if (simulated) {
        text += " | simulated";
    }
    text += fromChartSymbol ? " | chart symbol" : " | account data";
}

}  // namespace

void buildPanelInto(PanelModel& panel, const Evaluation& evaluation, const RuleSettings& settings,
                    const std::string& accountName, const std::string& accountLabel,
                    bool simulated) {
    panel.title = "VESKAR";
    writeAccountLine(panel.accountLine, accountName, accountLabel, simulated,
                     evaluation.fromChartSymbol);
    if (evaluation.needsInput) {
        if (evaluation.notes.empty()) {
            panel.message = "Enter the account size or today's session start balance.";
        } else {
            panel.message = evaluation.notes.front();
        }
        panel.messageIsWarning = true;
        panel.lines.clear();
        panel.totals.clear();
        panel.resetCountdown.clear();
        panel.notes.clear();
        return;
    }
    panel.message.clear();
    panel.messageIsWarning = false;
    const double stopBase =
        settings.accountSize > 0 ? settings.accountSize : evaluation.dailyBaseline;
    panel.lines.resize(2);
    writeDailyLossLine(panel.lines[0], evaluation);
    writeDrawdownLine(panel.lines[1], evaluation, settings, stopBase);
    panel.totals = "Equity ";
    panel.totals += formatMoney(evaluation.equity);
    panel.totals += "   Balance ";
    panel.totals += formatMoney(evaluation.balance);
    panel.totals += "   Open P&L ";
    panel.totals += formatMoney(evaluation.openProfitLoss);
    panel.resetCountdown = "Resets in ";
    panel.resetCountdown += formatDuration(evaluation.secondsToReset);
    panel.notes = evaluation.notes;
}

PanelModel buildPanel(const Evaluation& evaluation, const RuleSettings& settings,
                      const std::string& accountName, const std::string& accountLabel,
                      bool simulated) {
    PanelModel panel;
    buildPanelInto(panel, evaluation, settings, accountName, accountLabel, simulated);
    return panel;
}

PanelLine buildDailyLossLine(const Evaluation& evaluation) {
    PanelLine line;
    writeDailyLossLine(line, evaluation);
    return line;
}

PanelLine buildDrawdownLine(const Evaluation& evaluation, const RuleSettings& settings,
                            double stopBase) {
    PanelLine line;
    writeDrawdownLine(line, evaluation, settings, stopBase);
    return line;
}

std::string buildAccountLine(const std::string& accountName, const std::string& accountLabel,
                             bool simulated, bool fromChartSymbol) {
    std::string text;
    writeAccountLine(text, accountName, accountLabel, simulated, fromChartSymbol);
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
