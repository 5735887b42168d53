#include "panel/panel_model.h"

#include <cstring>

#include "format/format.h"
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

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every figure the panel's texts, levels and bars come from. Compared bit for bit, so a change
// too small to show still rebuilds, and a NaN floor equals itself.
void collectFigures(std::vector<uint64_t>& figures, const Evaluation& e,
                    const RuleSettings& settings, bool simulated) {
    const int64_t seconds = e.secondsToReset;
    const uint64_t flags = (e.needsInput ? 1U : 0U) | (e.fromChartSymbol ? 2U : 0U) |
                           (e.dailyOn ? 4U : 0U) | (e.drawdownOn ? 8U : 0U) |
                           (simulated ? 16U : 0U) | (settings.floorStopsAtAccountSize ? 32U : 0U);
    figures.assign({
        flags,
        static_cast<uint64_t>(e.dailyLevel),
        static_cast<uint64_t>(e.drawdownLevel),
        static_cast<uint64_t>(settings.drawdownType),
        // The countdown shows whole minutes, or "<1m" below one.
        static_cast<uint64_t>(seconds < 60 ? -1 : seconds / 60),
        bitsOf(e.dailyLimit),
        bitsOf(e.dailyUsed),
        bitsOf(e.dailyLeft),
        bitsOf(e.dailyUsedFraction),
        bitsOf(e.drawdownLeft),
        bitsOf(e.drawdownUsedFraction),
        bitsOf(e.floor),
        bitsOf(e.equity),
        bitsOf(e.balance),
        bitsOf(e.openProfitLoss),
        bitsOf(e.dailyBaseline),
        bitsOf(settings.accountSize),
        bitsOf(settings.floorStopOffset),
    });
}

}  // namespace

void refreshPanel(PanelModel& panel, PanelSource& source, const Evaluation& evaluation,
                  const RuleSettings& settings, const std::string& accountName,
                  const std::string& accountLabel, bool simulated) {
    collectFigures(source.latest, evaluation, settings, simulated);
    if (source.valid && source.latest == source.figures && accountName == source.accountName &&
        accountLabel == source.accountLabel && evaluation.notes == panel.notes) {
        return;
    }
    buildPanelInto(panel, evaluation, settings, accountName, accountLabel, simulated);
    source.valid = true;
    source.figures.swap(source.latest);
    source.accountName = accountName;
    source.accountLabel = accountLabel;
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
