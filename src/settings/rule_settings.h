// Rule settings read from the study inputs, with presets and validation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/host_door.h"
#include "settings/limits_types.h"

namespace korvel::veskar {

enum class RulePreset : int32_t {
    Custom = 0,
    TrailingIntradayStopsAtStart = 1,
    TrailingEndOfDayStopsAtStart = 2,
    StaticDrawdown = 3,
};

// Which days count toward the minimum of trading days, as the programs count them.
enum class TradingDayCount : int32_t {
    Entry = 0,         // a position opened or added to
    AnyFill = 1,       // any change of the position
    ClosedOrOpen = 2,  // the balance moved or a position was open
};

enum class EquitySource : int32_t {
    Automatic = 0,
    AccountData = 1,
    ChartSymbol = 2,
};

struct RuleSettings {
    double accountSize = 0;
    double dailyLossLimit = 0;
    int32_t dailyLossMeasuredFrom = 0;
    DrawdownType drawdownType = DrawdownType::Off;
    double drawdownAmount = 0;
    bool floorStopsAtAccountSize = false;
    double floorStopOffset = 0;
    double highestBalanceSoFar = 0;
    double sessionStartBalanceToday = 0;
    TimeOfDay sessionReset;
    int32_t sessionZone = 0;  // the reset time's zone, a sessionZoneIndex
    double warningPercent = 70;
    double criticalPercent = 90;
    RulePreset rulePreset = RulePreset::Custom;
    EquitySource equitySource = EquitySource::Automatic;
    // The evaluation's targets (inputs 27 to 32); each is off at 0 (input 32 counts the days).
    double profitTarget = 0;
    int32_t minimumTradingDays = 0;
    double bestDayPercent = 0;  // the best day's largest share of the profit
    int32_t tradingDaysSoFar = 0;
    double bestDaySoFar = 0;
    TradingDayCount tradingDayCount = TradingDayCount::Entry;  // input 32
    // How the chart tells a new level: an alert with a sound (inputs 15 and 16), a Message Log
    // line (input 17). A chart marks as told only what it told.
    bool alertsOn = true;
    int32_t alertSound = 2;
    bool logOn = true;
    // ruleKeysOf() of these settings, when the caller has made it already.
    bool ruleKeysKnown = false;
    PerRule<uint32_t> ruleKeys;

    bool operator==(const RuleSettings&) const = default;
};

// True when input 27, 28 or 29 sets a target: only then are the trading days counted.
bool targetsOn(const RuleSettings& settings);
// The profit target is in play: input 27, or the best-day share that sets one of its own.
bool profitTargetOn(const RuleSettings& settings);

// Each rule's settings as a fingerprint, 0 at the inputs' defaults: a level or target told under
// one rule's settings is told again under others.
PerRule<uint32_t> ruleKeysOf(const RuleSettings& settings);
// The settings of a chart whose inputs are all at their defaults.
RuleSettings defaultRuleSettings();

// Reads inputs 15 to 17, how the chart tells a new level: only a call that evaluates needs them.
void readTelling(HostDoor host, RuleSettings& settings);

// Reads inputs 1 to 14 and 27 to 32, and applies the preset of input 2.
RuleSettings readRuleSettings(HostDoor host);

// Sets rulePreset and overrides the drawdown type and floor stop for presets 1 to 3.
RuleSettings applyRulePreset(RuleSettings settings, int32_t preset);

// Every failing check's message, in check order; empty when valid.
std::vector<std::string> validateRuleSettings(const RuleSettings& settings);

}  // namespace korvel::veskar
