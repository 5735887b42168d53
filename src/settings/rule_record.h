// What each rule is, in one record per rule (kRules): its label, whether it has levels, how what
// it told is shared, the stem of its keys in the state file, its panel row's texts, its outputs
// and its line. What a rule does is in one table per layer, each made with perRule, so that a
// rule missing from one does not compile:
//   - its settings' fingerprint: kRuleKeyMixes (settings/rule_settings.cpp);
//   - its result, in a type of its own: RuleResults (rules/limits.h, whose operator[] has a case
//     for each rule), and its computation: kComputations (rules/limits.cpp);
//   - its alerts and log lines: kRuleAlerts (rules/alerts.cpp);
//   - its panel row: kRuleRows (panel/panel_model.cpp);
//   - its output values: kRuleOutputValues (panel/chart_outputs.cpp).
// Its stored keys are made from storedStem (store/stored_values.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "interface/vocabulary.h"
#include "settings/limits_types.h"
#include "settings/persistent_slots.h"

namespace korvel::veskar {

// The outputs a rule writes a value in at every evaluated call, in the order they are written.
inline constexpr size_t kMostRuleOutputs = 4;
struct RuleOutputs {
    std::array<Output, kMostRuleOutputs> numbers{};
    size_t count = 0;
};

consteval RuleOutputs outputsOf(std::initializer_list<Output> numbers) {
    RuleOutputs outputs;
    for (const Output number : numbers) {
        if (outputs.count == outputs.numbers.size()) {
            throw "a rule writes at most kMostRuleOutputs outputs";
        }
        outputs.numbers[outputs.count++] = number;
    }
    return outputs;
}

// The breach price line of a rule: where the chart's position would use up what is left.
struct RuleLine {
    PersistentSlot slot = kNoSlot;    // the line's drawing number
    Output style = kOutputDailyLine;  // the output whose colour and width the line takes
    const char* label = nullptr;      // nullptr: the rule has no line
};

struct RuleRecord {
    const char* label;  // the panel's row and the alerts
    // A loss rule's level follows from the part of its limit used, and each new level is told
    // once a trade day. The targets are reached or open, and their level stays OK.
    bool levels;
    // What it told of a day is shared only by charts of the same session setting (a daily loss
    // is measured from the session's start; the floor from peaks of any session).
    bool toldPerSession;
    // In the state file: "<stem>" the highest level told today, "<stem>a" and "<stem>l" how far
    // its alert and its line stay below it (a rule with levels), "<stem>k" its settings'
    // fingerprint.
    const char* storedStem;
    bool levelRequired;  // "<stem>" is in every file since the first format
    // Its panel row: the value once the limit or target is reached, and the detail while the
    // rule is off (nullptr: no row while it is off).
    const char* reachedText;
    const char* offDetail;
    RuleOutputs outputs;
    RuleLine line;
};

inline constexpr RuleRecord kDailyLossRule{
    .label = "Daily loss",
    .levels = true,
    .toldPerSession = true,
    .storedStem = "rd",
    .levelRequired = true,
    .reachedText = "limit reached",
    .offDetail = "no daily limit set",
    .outputs = outputsOf({kOutputDailyLeft, kOutputDailyLevel}),
    .line = {kDailyLineSlot, kOutputDailyLine, kDailyLineLabel},
};

inline constexpr RuleRecord kDrawdownRule{
    .label = "Drawdown",
    .levels = true,
    .toldPerSession = false,
    .storedStem = "rdd",
    .levelRequired = true,
    .reachedText = "floor reached",
    .offDetail = "no drawdown type set",
    .outputs = outputsOf({kOutputDrawdownLeft, kOutputDrawdownLevel, kOutputFloor}),
    .line = {kFloorLineSlot, kOutputFloorLine, kFloorLineLabel},
};

// The evaluation's targets: a profit (raised by the best day's share) and a number of trading
// days. Their row is left out while they are off, and their outputs then hold 0.
inline constexpr RuleRecord kTargetRule{
    .label = "Target",
    .levels = false,
    .toldPerSession = true,
    .storedStem = "tg",
    .levelRequired = false,
    .reachedText = "target reached",
    .offDetail = nullptr,
    .outputs = outputsOf({kOutputTargetState, kOutputTarget, kOutputTradingDays, kOutputBestDay}),
    .line = {},
};

inline constexpr PerRule<RuleRecord> kRules = perRule<RuleRecord>({
    {RuleId::DailyLoss, kDailyLossRule},
    {RuleId::Drawdown, kDrawdownRule},
    {RuleId::Target, kTargetRule},
});

constexpr const RuleRecord& ruleRecord(RuleId rule) {
    return kRules[rule];
}

}  // namespace korvel::veskar
