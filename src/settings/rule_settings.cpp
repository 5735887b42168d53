/*
 * Turns the study's inputs into RuleSettings, checks them and condenses each rule's part of them
 * into a fingerprint. Reading ends with the preset, which may replace the drawdown type and floor
 * stop just read; how the chart tells a level is read separately by readTelling. Fingerprints are
 * taken relative to those of the default settings, which are built here without a host. Validation
 * only collects messages and changes nothing.
 */
#include "settings/rule_settings.h"

#include <cmath>
#include <cstring>

#include "interface/civil_time.h"
#include "settings/host_door.h"
#include "settings/registration.h"
#include "settings/session_setting.h"

namespace korvel::veskar {
namespace {

// Needed beside the range checks: NaN compares false with everything, so "v < 0" alone would let
// it through.
bool isFinite(double v) {
    return std::isfinite(v);
}

}  // namespace

// Works on its own copy and leaves the amounts alone. With preset 2, a drawdown type entered as
// Static comes back as TrailingEndOfDay with the floor stop on, while the drawdown amount stays as
// entered.
RuleSettings applyRulePreset(RuleSettings settings, int32_t preset) {
    settings.rulePreset = static_cast<RulePreset>(preset);
    switch (preset) {
        case 1:
            settings.drawdownType = DrawdownType::TrailingIntraday;
            settings.floorStopsAtAccountSize = true;
            break;
        case 2:
            settings.drawdownType = DrawdownType::TrailingEndOfDay;
            settings.floorStopsAtAccountSize = true;
            break;
        case 3:
            settings.drawdownType = DrawdownType::Static;
            settings.floorStopsAtAccountSize = false;
            break;
        // Custom, or a number outside 1 to 3, keeps the drawdown type and floor stop as entered.
        default:
            break;
    }
    return settings;
}

// Takes the figures as the host gives them; judging them is a separate step, validateRuleSettings.
// The telling fields keep their initial values until readTelling is called.
RuleSettings readRuleSettings(HostDoor host) {
    RuleSettings s;
    s.equitySource = static_cast<EquitySource>(host.inputInt(kInputEquitySource));
    s.accountSize = host.input(kInputAccountSize).doubleValue;
    s.dailyLossLimit = host.input(kInputDailyLossLimit).doubleValue;
    s.dailyLossMeasuredFrom = host.inputInt(kInputDailyLossMeasuredFrom);
    s.drawdownType = static_cast<DrawdownType>(host.inputInt(kInputDrawdownType));
    s.drawdownAmount = host.input(kInputDrawdownAmount).doubleValue;
    s.floorStopsAtAccountSize = host.inputYes(kInputFloorStops);
    s.floorStopOffset = host.input(kInputFloorStopOffset).doubleValue;
    s.highestBalanceSoFar = host.input(kInputHighestBalance).doubleValue;
    s.sessionStartBalanceToday = host.input(kInputSessionStartBalance).doubleValue;
    // One read serves both the time and its zone.
    const InputValue reset = host.input(kInputSessionReset);
    s.sessionReset = timeOfDayFromFraction(reset.doubleValue);
    s.sessionZone = sessionZoneIndex(reset);
    s.warningPercent = static_cast<double>(host.input(kInputWarningPercent).floatValue);
    s.criticalPercent = static_cast<double>(host.input(kInputCriticalPercent).floatValue);
    s.profitTarget = host.input(kInputProfitTarget).doubleValue;
    s.minimumTradingDays = host.inputInt(kInputMinimumTradingDays);
    s.bestDayPercent = static_cast<double>(host.input(kInputBestDayPercent).floatValue);
    s.tradingDaysSoFar = host.inputInt(kInputTradingDaysSoFar);
    s.bestDaySoFar = host.input(kInputBestDaySoFar).doubleValue;
    s.tradingDayCount = static_cast<TradingDayCount>(host.inputInt(kInputTradingDaysCount));
    // Last, since the reads above would otherwise overwrite what the preset sets.
    return applyRulePreset(s, host.inputInt(kInputRulePreset));
}

void readTelling(HostDoor host, RuleSettings& settings) {
    settings.alertSound = host.inputInt(kInputAlertSound);
    // Uses the sound number read just above. With sound 1 alertsOn is false even when the input
    // says yes.
    settings.alertsOn = host.inputYes(kInputPlayAlertSound) && settings.alertSound > 1;
    settings.logOn = host.inputYes(kInputWriteToLog);
}

namespace {

// A fingerprint of a few figures: each value's bits multiplied in (0 and -0 alike).
struct KeyMix {
    // Starts from a value other than 0: from 0, leading zero figures would leave the hash at 0 and
    // not count.
    uint64_t hash = 0x9E3779B97F4A7C15u;
    KeyMix& add(double value) {
        uint64_t bits = 0;
        // 0 and -0 compare equal but differ in their bits, so both are mixed as 0.0.
        const double v = value == 0 ? 0.0 : value;
        std::memcpy(&bits, &v, sizeof bits);
        return add(bits);
    }
    // Callers cast enums, whole numbers and flags to uint64_t: an int32_t or bool would convert
    // equally well to either overload, and the call would not compile. The order of the figures
    // counts, as each is combined with the product so far.
    KeyMix& add(uint64_t bits) {
        hash = (hash ^ bits) * 0xFF51AFD7ED558CCDu;
        return *this;
    }
    // Folds the upper half into the lower, so that both count in the 32 bits kept.
    uint32_t value() const { return static_cast<uint32_t>(hash ^ (hash >> 32)); }
};

// Each rule's settings mixed into its fingerprint; the warning and critical thresholds are every
// loss rule's.
uint32_t dailyLossKey(const RuleSettings& s) {
    // The figures and their order make up the stored key: adding, dropping or moving one changes
    // the key, and levels already told would be told again.
    return KeyMix{}
        .add(s.dailyLossLimit)
        .add(static_cast<uint64_t>(s.dailyLossMeasuredFrom))
        .add(s.warningPercent)
        .add(s.criticalPercent)
        .value();
}

// Sees the settings after the preset. The preset's own number is left out, so Custom with the same
// type, floor stop and figures gives the same key.
uint32_t drawdownKey(const RuleSettings& s) {
    return KeyMix{}
        .add(static_cast<uint64_t>(s.drawdownType))
        .add(s.drawdownAmount)
        .add(static_cast<uint64_t>(s.floorStopsAtAccountSize))
        .add(s.floorStopOffset)
        .add(s.accountSize)
        .add(s.highestBalanceSoFar)
        .add(s.warningPercent)
        .add(s.criticalPercent)
        .value();
}

uint32_t targetKey(const RuleSettings& s) {
    // A copy of the temporary the chain of calls works on, so it can be added to below. The
    // trading days and best day so far are not mixed in: correcting them does not change the key.
    KeyMix target = KeyMix{}
                        .add(s.profitTarget)
                        .add(static_cast<uint64_t>(s.minimumTradingDays))
                        .add(s.bestDayPercent);
    // Mixed in only when chosen, so that the keys of files written before the choice hold.
    if (s.tradingDayCount != TradingDayCount::Entry) {
        target.add(static_cast<uint64_t>(s.tradingDayCount));
    }
    return target.value();
}

using KeyOfSettings = uint32_t (*)(const RuleSettings&);

constexpr PerRule<KeyOfSettings> kRuleKeyMixes = perRule<KeyOfSettings>({
    {RuleId::DailyLoss, &dailyLossKey},
    {RuleId::Drawdown, &drawdownKey},
    {RuleId::Target, &targetKey},
});

PerRule<uint32_t> rawRuleKeys(const RuleSettings& s) {
    PerRule<uint32_t> keys;
    for (const RuleId rule : kRuleIds) {
        keys[rule] = kRuleKeyMixes[rule](s);
    }
    return keys;
}

}  // namespace

// Must match kInputDefinitions (settings/registration.cpp), or a chart with untouched inputs would
// no longer get key 0. The thresholds 70 and 90 come from the initialisers of RuleSettings, the
// drawdown type from the preset.
RuleSettings defaultRuleSettings() {
    RuleSettings s;
    s.dailyLossLimit = 1000;
    s.drawdownAmount = 2000;
    s.floorStopsAtAccountSize = true;
    s.sessionReset = kDefaultSessionReset;
    s.sessionZone = kDefaultSessionZone;
    s.alertSound = 2;
    s.alertsOn = true;
    s.logOn = true;
    return applyRulePreset(s, static_cast<int32_t>(RulePreset::TrailingEndOfDayStopsAtStart));
}

PerRule<uint32_t> ruleKeysOf(const RuleSettings& settings) {
    // Made once, at the first call, and from rawRuleKeys: ruleKeysOf itself would need this very
    // value.
    static const PerRule<uint32_t> kDefaults = rawRuleKeys(defaultRuleSettings());
    PerRule<uint32_t> keys = rawRuleKeys(settings);
    for (const RuleId rule : kRuleIds) {
        // Equal keys cancel to 0 and different ones cannot. A changed default therefore shifts
        // that rule's keys under every setting, not just at the defaults.
        keys[rule] ^= kDefaults[rule];
    }
    return keys;
}

// The checks do not stop at the first failure, so one call can return several messages.
std::vector<std::string> validateRuleSettings(const RuleSettings& s) {
    std::vector<std::string> messages;
    if (!isFinite(s.accountSize) || s.accountSize < 0) {
        messages.emplace_back("Account size must be 0 (use the current balance) or positive.");
    }
    if (!isFinite(s.dailyLossLimit) || s.dailyLossLimit < 0) {
        messages.emplace_back("Daily loss limit must be 0 (off) or positive.");
    }
    // With the type Off the amount is not looked at, so 0 passes there.
    if (s.drawdownType != DrawdownType::Off &&
        (!isFinite(s.drawdownAmount) || s.drawdownAmount <= 0)) {
        messages.emplace_back("Drawdown amount must be positive when a drawdown type is selected.");
    }
    if (!isFinite(s.floorStopOffset) || s.floorStopOffset < 0) {
        messages.emplace_back("Floor stop offset must be 0 or positive.");
    }
    if (!isFinite(s.highestBalanceSoFar) || s.highestBalanceSoFar < 0) {
        messages.emplace_back("Highest balance so far must be 0 (track from now) or positive.");
    }
    if (!isFinite(s.sessionStartBalanceToday) || s.sessionStartBalanceToday < 0) {
        messages.emplace_back("Session start balance must be 0 (automatic) or positive.");
    }
    if (!s.sessionReset.valid()) {
        messages.emplace_back("Session reset time must be between 00:00:00 and 23:59:59.");
    }
    // These comparisons together bound both values: 70 and 90 pass, 99 and 100 pass, 90 and 90
    // fail.
    if (!isFinite(s.warningPercent) || !isFinite(s.criticalPercent) || s.warningPercent < 1 ||
        s.criticalPercent > 100 || s.warningPercent >= s.criticalPercent) {
        messages.emplace_back(
            "Thresholds must satisfy 1 <= warning < critical <= 100 (% of a limit used).");
    }
    // The targets do not count here: a profit target alone still gets this message. A negative
    // loss limit is not 0, so it gets only its own message above.
    if (s.dailyLossLimit == 0 && s.drawdownType == DrawdownType::Off) {
        messages.emplace_back("Both limits are off: set a daily loss limit or a drawdown type.");
    }
    if (!isFinite(s.profitTarget) || s.profitTarget < 0) {
        messages.emplace_back("Profit target must be 0 (off) or positive.");
    }
    if (s.minimumTradingDays < 0 || s.minimumTradingDays > kMostTradingDays) {
        // The 1000 in this text and in the one for the days so far is kMostTradingDays written
        // out; they change together.
        messages.emplace_back("Minimum trading days must be 0 (off) to 1000.");
    }
    if (!isFinite(s.bestDayPercent) || s.bestDayPercent < 0 || s.bestDayPercent > 100) {
        messages.emplace_back("Best day share must be 0 (off) to 100 percent.");
    }
    if (s.tradingDaysSoFar < 0 || s.tradingDaysSoFar > kMostTradingDays) {
        messages.emplace_back("Trading days so far must be 0 to 1000.");
    }
    if (!isFinite(s.bestDaySoFar) || s.bestDaySoFar < 0) {
        messages.emplace_back("Best day so far must be 0 or positive.");
    }
    // The value was cast from the host's number, so it can lie outside the enum. Two comparisons
    // suffice because the choices are numbered without gaps.
    if (s.tradingDayCount < TradingDayCount::Entry ||
        s.tradingDayCount > TradingDayCount::ClosedOrOpen) {
        messages.emplace_back("Trading days count must be one of its three choices.");
    }
    return messages;
}

// A minimum of 5 trading days alone turns the targets on, while profitTargetOn stays false.
bool targetsOn(const RuleSettings& s) {
    return s.profitTarget > 0 || s.minimumTradingDays > 0 || s.bestDayPercent > 0;
}

bool profitTargetOn(const RuleSettings& s) {
    return s.profitTarget > 0 || s.bestDayPercent > 0;
}

}  // namespace korvel::veskar
