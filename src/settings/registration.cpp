#include "settings/registration.h"

#include "format/format.h"
#include "interface/study_interface.h"
#include "settings/session_setting.h"

namespace korvel::veskar {
namespace {

constexpr const char* kDescription =
    "Shows the room left to your daily loss limit and to your drawdown floor (static, intraday "
    "trailing or end-of-day trailing, with an optional floor stop at the account size). Colour "
    "thresholds, one alert per level and a Message Log line with the numbers. Read-only: it never "
    "places, changes or cancels orders and never closes positions. By Korvel Dev.";

// The largest amount the study accepts from the host is also the largest it lets be entered.
constexpr double kMoneyMax = kLargestAmount;

struct OutputRow {
    const char* name;
    HostColour colour;
    int16_t width;
};

constexpr OutputRow kOutputs[kOutputCount] = {
    {"Daily Left", 0x76C002, 1},       {"Drawdown Left", 0x76C002, 1},
    {"Drawdown Floor", 0x54B5F2, 1},   {"Daily Limit Price Line", 0x54B5F2, 2},
    {"Floor Price Line", 0x7171F8, 2}, {"Daily Level", 0x76C002, 1},
    {"Drawdown Level", 0x76C002, 1},   {"Target State", 0x54B5F2, 1},
    {"Target", 0x54B5F2, 1},           {"Trading Days", 0x54B5F2, 1},
    {"Best Day", 0x54B5F2, 1},
};

InputDefinition blank(const char* label, int32_t kind) {
    InputDefinition d{};
    d.label = label;
    d.kind = kind;
    return d;
}

InputDefinition text(const char* label) {
    InputDefinition d = blank(label, kInputKindText);
    d.textValue = "";
    return d;
}

InputDefinition list(const char* label, int32_t index, const char* items) {
    InputDefinition d = blank(label, kInputKindList);
    d.intValue = index;
    d.listItems = items;
    return d;
}

InputDefinition money(const char* label, double value) {
    InputDefinition d = blank(label, kInputKindDouble);
    d.doubleValue = value;
    d.hasLimits = 1;
    d.minimum = 0;
    d.maximum = kMoneyMax;
    return d;
}

InputDefinition yesNo(const char* label, bool value) {
    InputDefinition d = blank(label, kInputKindYesNo);
    d.intValue = value ? 1 : 0;
    return d;
}

InputDefinition percent(const char* label, float value, float minimum, float maximum) {
    InputDefinition d = blank(label, kInputKindFloat);
    d.floatValue = value;
    d.hasLimits = 1;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

InputDefinition whole(const char* label, int32_t value, int32_t minimum, int32_t maximum) {
    InputDefinition d = blank(label, kInputKindWholeNumber);
    d.intValue = value;
    d.hasLimits = 1;
    d.minimum = minimum;
    d.maximum = maximum;
    return d;
}

InputDefinition colour(const char* label, HostColour value) {
    InputDefinition d = blank(label, kInputKindColour);
    d.colourValue = value;
    return d;
}

InputDefinition definitionOf(int32_t input) {
    switch (input) {
        case kInputTradeAccount:
            return text("Trade account (blank = chart's account)");
        case kInputEquitySource:
            return list("Equity source", 0, "Automatic;Account data;This chart's symbol");
        case kInputRulePreset:
            return list("Rule preset", 2,
                        "Custom;Trailing intraday, stops at start;Trailing end-of-day, stops at "
                        "start;Static drawdown");
        case kInputAccountSize:
            return money("Account size (0 = current balance)", 0);
        case kInputDailyLossLimit:
            return money("Daily loss limit (0 = off)", 1000);
        case kInputDailyLossMeasuredFrom:
            return list("Daily loss measured from", 0,
                        "Session start balance;Higher of balance and equity at session start");
        case kInputDrawdownType:
            return list("Drawdown type (Custom preset)", 3,
                        "Off;Static;Trailing intraday;Trailing end-of-day");
        case kInputDrawdownAmount:
            return money("Drawdown amount", 2000);
        case kInputFloorStops:
            return yesNo("Floor stops at account size (Custom preset)", true);
        case kInputFloorStopOffset:
            return money("Floor stop offset above account size", 0);
        case kInputHighestBalance:
            return money("Highest balance so far (0 = track from now)", 0);
        case kInputSessionStartBalance:
            return money("Session start balance today (0 = automatic)", 0);
        case kInputSessionReset: {
            InputDefinition d = blank("Session reset time", kInputKindTimeWithZone);
            // The setting a stored day without one was made under.
            d.doubleValue = SessionSetting{}.resetSeconds / 86400.0;
            d.timeZone = SessionSetting{}.zone;
            return d;
        }
        case kInputWarningPercent:
            return percent("Warning at % of limit used", 70, 1, 99);
        case kInputCriticalPercent:
            return percent("Critical at % of limit used", 90, 2, 100);
        case kInputAlertSound: {
            InputDefinition d = blank("Alert sound", kInputKindAlertSound);
            d.intValue = 2;
            return d;
        }
        case kInputPlayAlertSound:
            return yesNo("Play alert sound", true);
        case kInputWriteToLog:
            return yesNo("Write to Message Log", true);
        case kInputPanelPosition:
            return list("Panel position", 2, "Top left;Top right;Bottom left;Bottom right");
        case kInputTextSize:
            return whole("Panel text size (points)", 10, 7, 24);
        case kInputTheme:
            return list("Panel theme", 0, "Dark;Light");
        case kInputOkColour:
            return colour("OK colour", 0x76C002);
        case kInputWarningColour:
            return colour("Warning colour", 0x54B5F2);
        case kInputCriticalColour:
            return colour("Critical colour", 0x7171F8);
        case kInputBreachedColour:
            return colour("Breached colour", 0x7171F8);
        case kInputShowBreachLines:
            return yesNo("Show breach price lines", true);
        case kInputResetStored:
            return yesNo("Reset stored values (once)", false);
        case kInputProfitTarget:
            return money("Profit target (0 = off)", 0);
        case kInputMinimumTradingDays:
            return whole("Minimum trading days (0 = off)", 0, 0, kMostTradingDays);
        case kInputBestDayPercent:
            return percent("Best day at most % of profit (0 = off)", 0, 0, 100);
        case kInputTradingDaysSoFar:
            return whole("Trading days so far", 0, 0, kMostTradingDays);
        case kInputBestDaySoFar:
            return money("Best day so far", 0);
        case kInputTradingDaysCount:
            return list("Trading days count", 0,
                        "A day with an entry;A day with any fill;A day with a closed trade or an "
                        "open position");
        case kInputMoreAccounts:
            return text("More accounts to watch (separated by ;)");
        default:
            return blank("", 0);
    }
}

}  // namespace

void registerStudy(StudyInterface& sc) {
    sc.studyName = "Veskar";
    sc.studyDescription = kDescription;
    sc.graphRegion = 0;
    sc.autoLoop = 1;
    sc.freeDll = 0;
    sc.drawZeros = 1;
    sc.scaleMode = 0;
    sc.valueFormat = 2;
    sc.displayMode = 3;

    for (int32_t i = 0; i < kOutputCount; ++i) {
        OutputDefinition d{};
        d.name = kOutputs[i].name;
        d.drawStyle = 5;
        d.colour = kOutputs[i].colour;
        d.lineWidth = kOutputs[i].width;
        d.setting = 0;
        sc.defineOutput(&sc, i, &d);
    }
    for (int32_t i = 0; i < kInputCount; ++i) {
        const InputDefinition d = definitionOf(i);
        sc.defineInput(&sc, i, &d);
    }
}

}  // namespace korvel::veskar
