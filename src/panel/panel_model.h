// The panel's content: a title, a header, then a message or a row per rule with a footer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/limits_types.h"

namespace korvel::veskar {

struct Evaluation;
struct RuleSettings;

// The status of a rule that is off, and of the targets, which have no level.
inline constexpr const char* kOffStatus = "OFF";
inline constexpr const char* kReachedStatus = "REACHED";
inline constexpr const char* kOpenStatus = "OPEN";

struct PanelLine {
    std::string label;
    bool hasLevel = false;
    AlertLevel level = AlertLevel::OK;
    std::string status;
    double usedFraction = 0;
    bool barWithoutLevel = false;  // the bar shows progress although the row has no level
    std::string valueText;
    std::string detail;
};

// A further account's line in the table below the rows: its figures, or no data.
struct AccountRow {
    std::string name;  // shortened in the middle when long
    bool hasData = false;
    AlertLevel level = AlertLevel::OK;  // the worst of its rules with levels
    std::string dailyLeft;
    std::string floorLeft;
    std::string target;  // kOpenStatus or kReachedStatus; empty with the targets off
    std::string since;   // "from <date>" on the first trade day it is watched from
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
    // The further accounts a chart watches (input 33), in the order listed, and a note of those
    // beyond the most it watches.
    std::vector<AccountRow> accounts;
    std::string accountsNote;
};

// What a row panel was last built from: the figures it shows, as their bits, and its texts.
// A panel built again from the same would come out the same, so it is left as it is.
struct PanelSource {
    bool valid = false;  // false: the panel holds something else, such as a message
    std::vector<uint64_t> figures;
    std::vector<uint64_t> latest;  // this call's figures, kept for its storage
    std::string accountName;
    std::string accountLabel;
};

// Builds the panel over itself unless it was built from the same figures and texts last time.
void refreshPanel(PanelModel& panel, PanelSource& source, const Evaluation& evaluation,
                  const RuleSettings& settings, const std::string& accountName,
                  const std::string& accountLabel, bool simulated);

PanelModel buildPanel(const Evaluation& evaluation, const RuleSettings& settings,
                      const std::string& accountName, const std::string& accountLabel,
                      bool simulated);
// The same content written over an existing panel, reusing its text buffers.
void buildPanelInto(PanelModel& panel, const Evaluation& evaluation, const RuleSettings& settings,
                    const std::string& accountName, const std::string& accountLabel,
                    bool simulated);
// A rule's row; stopBase is the account size a trailing floor stops at (before the offset).
PanelLine buildRuleLine(RuleId rule, const Evaluation& evaluation, const RuleSettings& settings,
                        double stopBase);
std::string buildAccountLine(const std::string& accountName, const std::string& accountLabel,
                             bool simulated, bool fromChartSymbol);
// Writes the row of a further account over `row`; a name longer than 24 characters keeps its
// start and end.
void writeAccountRow(AccountRow& row, const std::string& accountName, bool hasData,
                     const Evaluation* evaluation);
std::string shortAccountName(const std::string& accountName);

PanelModel buildMessagePanel(const std::string& accountText, const std::string& message,
                             bool messageIsWarning);

}  // namespace korvel::veskar
