// The panel's content: a title, a header, then a message or two rule rows with a footer.
#pragma once

#include <string>
#include <vector>

#include "rules/limits_types.h"

namespace korvel::veskar {

struct Evaluation;
struct RuleSettings;

struct PanelLine {
    std::string label;
    bool hasLevel = false;
    AlertLevel level = AlertLevel::OK;
    std::string status;
    double usedFraction = 0;
    std::string valueText;
    std::string detail;
};

struct PanelModel {
    std::string title = "VESKAR";
    std::string accountLine;
    std::string message;
    bool messageIsWarning = false;
    std::vector<PanelLine> lines;
    std::string totals;
    std::string resetCountdown;
    std::vector<std::string> notes;
};

PanelModel buildPanel(const Evaluation& evaluation, const RuleSettings& settings,
                      const std::string& accountName, const std::string& accountLabel,
                      bool simulated);
// The same content written over an existing panel, reusing its text buffers.
void buildPanelInto(PanelModel& panel, const Evaluation& evaluation, const RuleSettings& settings,
                    const std::string& accountName, const std::string& accountLabel,
                    bool simulated);
PanelLine buildDailyLossLine(const Evaluation& evaluation);
PanelLine buildDrawdownLine(const Evaluation& evaluation, const RuleSettings& settings,
                            double stopBase);
std::string buildAccountLine(const std::string& accountName, const std::string& accountLabel,
                             bool simulated, bool fromChartSymbol);
PanelModel buildMessagePanel(const std::string& accountText, const std::string& message,
                             bool messageIsWarning);

}  // namespace korvel::veskar
