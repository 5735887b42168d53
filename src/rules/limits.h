// The result of one run of the rules engine, and the limit arithmetic at its centre.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "settings/limits_types.h"

namespace korvel::veskar {

struct RuleSettings;
struct StoredValues;

struct AlertEvent {
    int32_t rule = 0;  // 0 daily loss, 1 drawdown
    AlertLevel level = AlertLevel::OK;
    std::string text;
};

struct Evaluation {
    bool needsInput = false;
    bool fromChartSymbol = false;
    bool dailyOn = false;
    double dailyLimit = 0;
    double dailyUsed = 0;
    double dailyLeft = 0;
    double dailyUsedFraction = 0;
    AlertLevel dailyLevel = AlertLevel::OK;
    bool drawdownOn = false;
    double drawdownAmount = 0;
    double drawdownUsed = 0;
    double drawdownLeft = 0;
    double drawdownUsedFraction = 0;
    AlertLevel drawdownLevel = AlertLevel::OK;
    double floor = std::numeric_limits<double>::quiet_NaN();
    double equity = 0;
    double balance = 0;
    double openProfitLoss = 0;
    double dailyBaseline = 0;
    int64_t secondsToReset = 0;
    std::string tradeDateText;
    int64_t tradeDateDay = 0;     // the trade day and reset time tradeDateText was made for,
    int32_t tradeDateReset = -1;  // so an evaluation written over another makes it once a day
    bool clockSeen = false;       // the latest session clock of this chart's evaluations
    int64_t latestNow = 0;
    std::vector<AlertEvent> alerts;
    std::vector<std::string> logLines;
    std::vector<std::string> notes;
    bool changed = false;
    bool saveNow = false;
};

// Fills both rules, the floor, the money figures and the daily baseline.
void evaluateLimits(const RuleSettings& settings, const StoredValues& stored, double balance,
                    double openProfitLoss, double equity, Evaluation& evaluation);

AlertLevel levelFromUsage(double left, double usedFraction, const RuleSettings& settings);

const char* levelName(AlertLevel level);
const char* drawdownTypeName(DrawdownType type);

// Equality of stored figures within 1e-7; false when either is NaN.
bool nearlyEqual(double a, double b);

}  // namespace korvel::veskar
