#include "panel/panel_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "format/format.h"
#include "rules/alerts.h"
#include "rules/limits.h"
#include "rules/session_clock.h"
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

void writeDailyLossDetail(std::string& detail, const Evaluation& evaluation,
                          const RuleSettings& /*settings*/, double /*stopBase*/) {
    const RuleResult& daily = evaluation.rules.dailyLoss;
    // The percentage keeps the overrun the bar cannot show.
    detail = "used ";
    detail += formatMoney(daily.used);
    detail += " of ";
    detail += formatMoney(daily.limit);
    detail += " (";
    detail += formatPercent(daily.usedFraction);
    detail += ")";
}

void writeDrawdownDetail(std::string& detail, const Evaluation& evaluation,
                         const RuleSettings& settings, double stopBase) {
    detail = "floor ";
    detail += formatMoney(evaluation.rules.drawdown.floor);
    detail += ", ";
    detail += drawdownTypeName(settings.drawdownType);
    const bool trailing = settings.drawdownType == DrawdownType::TrailingIntraday ||
                          settings.drawdownType == DrawdownType::TrailingEndOfDay;
    if (settings.floorStopsAtAccountSize && trailing) {
        detail += ", stops at ";
        detail += formatMoney(stopBase + settings.floorStopOffset);
    }
}

// Once reached and short again, the row keeps the moment: "reached 2026-12-10, now 29.28 short".
void writeTargetDetail(std::string& detail, const Evaluation& evaluation,
                       const RuleSettings& settings, double /*stopBase*/) {
    detail.clear();
    const TargetStanding& t = evaluation.rules.target;
    if (t.reached || t.reachedDay == 0) {
        appendTargetParts(detail, evaluation, ", ");
        return;
    }
    detail += "reached ";
    detail += tradeDateText(t.reachedDay, settings.sessionReset);
    detail += ", now ";
    if (t.profitOn && !t.profitHolds) {
        detail += formatMoney(t.target - t.profit);
        detail += " short";
    } else {
        detail += std::to_string(t.tradingDays);
        detail += " of ";
        detail += std::to_string(t.minimumDays);
        detail += " days";
    }
}

// A loss rule shows its level, and the money left until the limit is reached.
void writeLevelStanding(PanelLine& line, const RuleResult& result, const Evaluation& /*e*/,
                        const char* reachedText) {
    line.hasLevel = true;
    line.level = result.level;
    line.status = levelName(result.level);
    if (result.level == AlertLevel::BREACHED) {
        line.valueText = reachedText;
    } else {
        line.valueText += formatMoney(result.left);
        line.valueText += " left";
    }
}

// The targets show REACHED in the OK colour, or OPEN without a level, and what is still missing:
// the profit while it is short, else the days. ("REACHED" and "OPEN" are narrower than the
// level names the status column is measured for.)
void writeTargetStanding(PanelLine& line, const RuleResult& /*result*/,
                         const Evaluation& evaluation, const char* reachedText) {
    const TargetStanding& t = evaluation.rules.target;
    line.hasLevel = t.reached;
    line.barWithoutLevel = true;
    line.level = AlertLevel::OK;
    if (t.reached) {
        line.status = kReachedStatus;
        line.valueText = reachedText;
        return;
    }
    line.status = kOpenStatus;
    if (t.profitOn && !t.profitHolds) {
        line.valueText += formatMoney(t.target - t.profit);
        line.valueText += " to go";
    } else {
        line.valueText += std::to_string(t.tradingDays);
        line.valueText += " of ";
        line.valueText += std::to_string(t.minimumDays);
        line.valueText += " days";
    }
}

// What a rule's row shows besides its label, bar and the record's texts (RuleRecord).
struct RuleRow {
    void (*writeStanding)(PanelLine& line, const RuleResult& result, const Evaluation& evaluation,
                          const char* reachedText);
    // The detail under a rule that is on.
    void (*writeDetail)(std::string& detail, const Evaluation& evaluation,
                        const RuleSettings& settings, double stopBase);
};

constexpr PerRule<RuleRow> kRuleRows = perRule<RuleRow>({
    {RuleId::DailyLoss, {&writeLevelStanding, &writeDailyLossDetail}},
    {RuleId::Drawdown, {&writeLevelStanding, &writeDrawdownDetail}},
    {RuleId::Target, {&writeTargetStanding, &writeTargetDetail}},
});

bool rowShown(RuleId rule, const Evaluation& evaluation) {
    return evaluation.rules[rule].on || ruleRecord(rule).offDetail != nullptr;
}

void writeRuleLine(PanelLine& line, RuleId rule, const Evaluation& evaluation,
                   const RuleSettings& settings, double stopBase) {
    const RuleRecord& record = ruleRecord(rule);
    const RuleRow& row = kRuleRows[rule];
    const RuleResult& result = evaluation.rules[rule];
    line.label = record.label;
    line.valueText.clear();
    line.barWithoutLevel = false;
    if (!result.on) {
        line.hasLevel = false;
        line.level = AlertLevel::OK;
        line.status = kOffStatus;
        line.usedFraction = 0;
        line.detail = record.offDetail != nullptr ? record.offDetail : "";
        return;
    }
    line.usedFraction = barFraction(result.usedFraction);
    row.writeStanding(line, result, evaluation, record.reachedText);
    row.writeDetail(line.detail, evaluation, settings, stopBase);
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
    size_t rows = 0;
    for (const RuleId rule : kRuleIds) {
        rows += rowShown(rule, evaluation) ? 1 : 0;
    }
    panel.lines.resize(rows);
    size_t row = 0;
    for (const RuleId rule : kRuleIds) {
        if (rowShown(rule, evaluation)) {
            writeRuleLine(panel.lines[row++], rule, evaluation, settings, stopBase);
        }
    }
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
                           (simulated ? 4U : 0U) | (settings.floorStopsAtAccountSize ? 8U : 0U);
    const uint64_t shared[] = {
        flags,
        static_cast<uint64_t>(settings.drawdownType),
        // The countdown shows whole minutes, or "<1m" below one.
        static_cast<uint64_t>(seconds < kSecondsPerMinute ? -1 : seconds / kSecondsPerMinute),
        bitsOf(e.rules.drawdown.floor),
        bitsOf(e.equity),
        bitsOf(e.balance),
        bitsOf(e.openProfitLoss),
        bitsOf(e.dailyBaseline),
        bitsOf(settings.accountSize),
        bitsOf(settings.floorStopOffset),
    };
    constexpr size_t kPerRule = 6;
    // Written in place: this runs at every evaluated call, and the storage is kept from the last.
    figures.resize(std::size(shared) + kPerRule * kRuleCount);
    uint64_t* out = std::copy(std::begin(shared), std::end(shared), figures.data());
    for (const RuleId id : kRuleIds) {
        const RuleResult& rule = e.rules[id];
        *out++ = rule.on ? 1U : 0U;
        *out++ = static_cast<uint64_t>(rule.level);
        *out++ = bitsOf(rule.limit);
        *out++ = bitsOf(rule.used);
        *out++ = bitsOf(rule.left);
        *out++ = bitsOf(rule.usedFraction);
    }
    const TargetResult& t = e.rules.target;
    if (t.on) {
        const uint64_t targetFlags = (t.profitOn ? 1U : 0U) | (t.daysOn ? 2U : 0U) |
                                     (t.bestDayOn ? 4U : 0U) | (t.raised ? 8U : 0U) |
                                     (t.profitHolds ? 16U : 0U) | (t.reached ? 32U : 0U);
        figures.insert(figures.end(),
                       {targetFlags, static_cast<uint64_t>(t.tradingDays),
                        static_cast<uint64_t>(t.minimumDays), bitsOf(t.profit), bitsOf(t.target),
                        bitsOf(t.bestDay), static_cast<uint64_t>(t.reachedDay)});
    }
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

PanelLine buildRuleLine(RuleId rule, const Evaluation& evaluation, const RuleSettings& settings,
                        double stopBase) {
    PanelLine line;
    writeRuleLine(line, rule, evaluation, settings, stopBase);
    return line;
}

std::string buildAccountLine(const std::string& accountName, const std::string& accountLabel,
                             bool simulated, bool fromChartSymbol) {
    std::string text;
    writeAccountLine(text, accountName, accountLabel, simulated, fromChartSymbol);
    return text;
}

std::string shortAccountName(const std::string& accountName) {
    constexpr size_t kMost = 24;
    constexpr size_t kHead = 10;
    constexpr size_t kTail = 11;
    // Counted in characters: a byte that continues one is not one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < accountName.size(); ++i) {
        if ((static_cast<unsigned char>(accountName[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    if (starts.size() <= kMost) {
        return accountName;
    }
    return accountName.substr(0, starts[kHead]) + "..." +
           accountName.substr(starts[starts.size() - kTail]);
}

void writeAccountRow(AccountRow& row, const std::string& accountName, bool hasData,
                     const Evaluation* evaluation) {
    row.name = shortAccountName(accountName);
    row.hasData = hasData && evaluation != nullptr && !evaluation->needsInput;
    row.level = AlertLevel::OK;
    row.dailyLeft.clear();
    row.floorLeft.clear();
    row.target.clear();
    row.since.clear();
    if (!row.hasData) {
        return;
    }
    for (const RuleId rule : kRuleIds) {
        const RuleResult& result = evaluation->rules[rule];
        if (ruleRecord(rule).levels && result.on && result.level > row.level) {
            row.level = result.level;
        }
    }
    const RuleResult& daily = evaluation->rules.dailyLoss;
    const RuleResult& drawdown = evaluation->rules.drawdown;
    row.dailyLeft = daily.on ? formatMoney(daily.left) : "off";
    row.floorLeft = drawdown.on ? formatMoney(drawdown.left) : "off";
    if (evaluation->rules.target.on) {
        row.target = evaluation->rules.target.reached ? kReachedStatus : kOpenStatus;
    }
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
