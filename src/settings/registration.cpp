/*
 * Builds the table of input definitions at compile time and, when the study registers, sends the
 * host the study's description, then its outputs, then its inputs. A small helper per kind of
 * input fills in the fields that kind uses, and the table pairs the result with its input number.
 * Labels, output names and output looks come from the vocabulary and are joined on by number
 * inside the loops. The rule defaults are repeated in defaultRuleSettings
 * (settings/rule_settings.cpp), so the two have to change together.
 */
#include "settings/registration.h"

#include <array>

#include "format/format.h"
#include "interface/study_interface.h"
#include "settings/host_door.h"

namespace korvel::veskar {
namespace {

constexpr const char* kDescription =
    "Shows the room left to your daily loss limit and to your drawdown floor (static, intraday "
    "trailing or end-of-day trailing, with an optional floor stop at the account size). Colour "
    "thresholds, one alert per level and a Message Log line with the numbers. Read-only: it never "
    "places, changes or cancels orders and never closes positions. By Korvel Dev.";

// The largest amount the study accepts from the host is also the largest it lets be entered.
constexpr double kMoneyMax = kLargestAmount;

// An input's kind, default and limits; its label is the vocabulary's (kInputLabels).
constexpr InputDefinition blank(int32_t kind) {
    // Value-initialised, so that no field is left indeterminate: each helper sets only what its
    // kind needs on top of this.
    InputDefinition d{};
    d.kind = kind;
    return d;
}

constexpr InputDefinition text() {
    InputDefinition d = blank(kInputKindText);
    d.textValue = "";
    return d;
}

// The index counts from 0 through the items, which semicolons separate: list(2, "Top left;Top
// right;Bottom left;Bottom right") starts at "Bottom left". The rule settings cast the chosen
// index straight to an enum, so the items' order must stay that of the enum's numbers.
constexpr InputDefinition list(int32_t index, const char* items) {
    InputDefinition d = blank(kInputKindList);
    d.intValue = index;
    d.listItems = items;
    return d;
}

// Zero is within the limits because it carries a meaning of its own for many amounts, such as off
// or automatic.
constexpr InputDefinition money(double value) {
    InputDefinition d = blank(kInputKindDouble);
    d.doubleValue = value;
    d.hasLimits = 1;
    d.minimum = 0;
    d.maximum = kMoneyMax;
    return d;
}

constexpr InputDefinition yesNo(bool value) {
    InputDefinition d = blank(kInputKindYesNo);
    d.intValue = value ? 1 : 0;
    return d;
}

// Kept as a float here and widened to double when read. The defaults 70 and 90 are exact in both
// types, so the widened values equal those of RuleSettings and mix into the same fingerprint.
constexpr InputDefinition percent(float value, float minimum, float maximum) {
    InputDefinition d = blank(kInputKindFloat);
    d.floatValue = value;
    d.hasLimits = 1;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

constexpr InputDefinition whole(int32_t value, int32_t minimum, int32_t maximum) {
    InputDefinition d = blank(kInputKindWholeNumber);
    d.intValue = value;
    d.hasLimits = 1;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

constexpr InputDefinition colour(HostColour value) {
    InputDefinition d = blank(kInputKindColour);
    d.colourValue = value;
    return d;
}

// The default must stay above 1 for a new chart to raise alerts: readTelling takes a lower number
// as alerts off.
constexpr InputDefinition alertSound(int32_t sound) {
    InputDefinition d = blank(kInputKindAlertSound);
    d.intValue = sound;
    return d;
}

// The setting a stored day without one was made under.
constexpr InputDefinition sessionReset() {
    // The time travels as a fraction of a day, which readRuleSettings turns back into a time of
    // day. This kind carries its zone in timeZone, the field sessionZoneIndex reads for it.
    InputDefinition d = blank(kInputKindTimeWithZone);
    d.doubleValue = kDefaultSessionReset.fractionOfDay();
    d.timeZone = kDefaultSessionZone;
    return d;
}

// The drawdown type's default (3) agrees with what the default preset (2) sets. The percent limits
// let warning reach 99 and critical 100, but cannot keep warning below critical:
// validateRuleSettings checks the pair.
constexpr std::array<InputDefinition, kInputCount> kInputDefinitions =
    inKeyOrder<Input, InputDefinition>({
        {kInputTradeAccount, text()},
        {kInputEquitySource, list(0, "Automatic;Account data;This chart's symbol")},
        {kInputRulePreset, list(2,
                                "Custom;Trailing intraday, stops at start;Trailing end-of-day, "
                                "stops at start;Static drawdown")},
        {kInputAccountSize, money(0)},
        {kInputDailyLossLimit, money(1000)},
        {kInputDailyLossMeasuredFrom,
         list(0, "Session start balance;Higher of balance and equity at session start")},
        {kInputDrawdownType, list(3, "Off;Static;Trailing intraday;Trailing end-of-day")},
        {kInputDrawdownAmount, money(2000)},
        {kInputFloorStops, yesNo(true)},
        {kInputFloorStopOffset, money(0)},
        {kInputHighestBalance, money(0)},
        {kInputSessionStartBalance, money(0)},
        {kInputSessionReset, sessionReset()},
        {kInputWarningPercent, percent(70, 1, 99)},
        {kInputCriticalPercent, percent(90, 2, 100)},
        {kInputAlertSound, alertSound(2)},
        {kInputPlayAlertSound, yesNo(true)},
        {kInputWriteToLog, yesNo(true)},
        {kInputPanelPosition, list(2, "Top left;Top right;Bottom left;Bottom right")},
        {kInputTextSize, whole(10, 7, 24)},
        {kInputTheme, list(0, "Dark;Light")},
        {kInputOkColour, colour(kDarkPalette.ok)},
        {kInputWarningColour, colour(kDarkPalette.warning)},
        {kInputCriticalColour, colour(kDarkPalette.critical)},
        {kInputBreachedColour, colour(kDarkPalette.breached)},
        {kInputShowBreachLines, yesNo(true)},
        {kInputResetStored, yesNo(false)},
        {kInputProfitTarget, money(0)},
        {kInputMinimumTradingDays, whole(0, 0, kMostTradingDays)},
        {kInputBestDayPercent, percent(0, 0, 100)},
        {kInputTradingDaysSoFar, whole(0, 0, kMostTradingDays)},
        {kInputBestDaySoFar, money(0)},
        {kInputTradingDaysCount, list(0,
                                      "A day with an entry;A day with any fill;A day with a "
                                      "closed trade or an open position")},
        {kInputMoreAccounts, text()},
    });

}  // namespace

void registerStudy(HostDoor host) {
    StudyDescription study;
    study.name = kStudyName;
    study.description = kDescription;
    study.graphRegion = 0;
    study.autoLoop = 1;
    study.freeDll = 0;
    study.drawZeros = 1;
    study.scaleMode = 0;
    study.valueFormat = 2;
    study.displayMode = 3;
    host.describe(study);

    for (int32_t i = 0; i < kOutputCount; ++i) {
        OutputDefinition d{};
        d.name = kOutputLooks[i].name;
        d.drawStyle = 5;
        d.colour = kOutputLooks[i].colour;
        d.lineWidth = kOutputLooks[i].width;
        d.setting = 0;
        host.define(static_cast<Output>(i), d);
    }
    // The table is constant, so each entry is copied before its label is added.
    for (int32_t i = 0; i < kInputCount; ++i) {
        InputDefinition d = kInputDefinitions[i];
        d.label = kInputLabels[i];
        host.define(static_cast<Input>(i), d);
    }
}

}  // namespace korvel::veskar
