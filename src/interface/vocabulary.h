// What the study and a host that plays it must agree on (C++ only): the numbers, labels and
// names the study registers its inputs and outputs under, the names of its levels, the session
// zones of its reset input, the rule that cuts the session clock into trade days, the folder of
// its state files and the dark palette of its panel. A host finds the study's inputs, outputs
// and lines by these names and labels, not by their numbers.
#pragma once

#include <array>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>

#include "civil_time.h"
#include "study_interface.h"

namespace korvel::veskar {

// A table with one entry for each number of an enumeration 0..N-1, given in that order: an entry
// missing, repeated or out of order does not compile (the table's size is the declared one).
template <typename Key, typename T>
struct Keyed {
    Key key;
    T value;
};

template <typename Key, typename T, size_t N>
consteval std::array<T, N> inKeyOrder(const Keyed<Key, T> (&entries)[N]) {
    std::array<T, N> table{};
    for (size_t i = 0; i < N; ++i) {
        if (static_cast<size_t>(entries[i].key) != i) {
            throw "the entries are not in the order of their numbers";
        }
        table[i] = entries[i].value;
    }
    return table;
}

inline constexpr const char* kStudyName = "Veskar";

// The folder under the host's data folder that holds one state file per account.
inline constexpr const char* kStateFolderName = "KorvelVeskar";

// --- inputs ---------------------------------------------------------------

// Input numbers, as the user sees them in order.
enum Input : int32_t {
    kInputTradeAccount = 0,
    kInputEquitySource = 1,
    kInputRulePreset = 2,
    kInputAccountSize = 3,
    kInputDailyLossLimit = 4,
    kInputDailyLossMeasuredFrom = 5,
    kInputDrawdownType = 6,
    kInputDrawdownAmount = 7,
    kInputFloorStops = 8,
    kInputFloorStopOffset = 9,
    kInputHighestBalance = 10,
    kInputSessionStartBalance = 11,
    kInputSessionReset = 12,
    kInputWarningPercent = 13,
    kInputCriticalPercent = 14,
    kInputAlertSound = 15,
    kInputPlayAlertSound = 16,
    kInputWriteToLog = 17,
    kInputPanelPosition = 18,
    kInputTextSize = 19,
    kInputTheme = 20,
    kInputOkColour = 21,
    kInputWarningColour = 22,
    kInputCriticalColour = 23,
    kInputBreachedColour = 24,
    kInputShowBreachLines = 25,
    kInputResetStored = 26,
    kInputProfitTarget = 27,
    kInputMinimumTradingDays = 28,
    kInputBestDayPercent = 29,
    kInputTradingDaysSoFar = 30,
    kInputBestDaySoFar = 31,
    kInputTradingDaysCount = 32,
    kInputMoreAccounts = 33,
    kInputCount = 34,
};

inline constexpr std::array<const char*, kInputCount> kInputLabels =
    inKeyOrder<Input, const char*>({
        {kInputTradeAccount, "Trade account (blank = chart's account)"},
        {kInputEquitySource, "Equity source"},
        {kInputRulePreset, "Rule preset"},
        {kInputAccountSize, "Account size (0 = current balance)"},
        {kInputDailyLossLimit, "Daily loss limit (0 = off)"},
        {kInputDailyLossMeasuredFrom, "Daily loss measured from"},
        {kInputDrawdownType, "Drawdown type (Custom preset)"},
        {kInputDrawdownAmount, "Drawdown amount"},
        {kInputFloorStops, "Floor stops at account size (Custom preset)"},
        {kInputFloorStopOffset, "Floor stop offset above account size"},
        {kInputHighestBalance, "Highest balance so far (0 = track from now)"},
        {kInputSessionStartBalance, "Session start balance today (0 = automatic)"},
        {kInputSessionReset, "Session reset time"},
        {kInputWarningPercent, "Warning at % of limit used"},
        {kInputCriticalPercent, "Critical at % of limit used"},
        {kInputAlertSound, "Alert sound"},
        {kInputPlayAlertSound, "Play alert sound"},
        {kInputWriteToLog, "Write to Message Log"},
        {kInputPanelPosition, "Panel position"},
        {kInputTextSize, "Panel text size (points)"},
        {kInputTheme, "Panel theme"},
        {kInputOkColour, "OK colour"},
        {kInputWarningColour, "Warning colour"},
        {kInputCriticalColour, "Critical colour"},
        {kInputBreachedColour, "Breached colour"},
        {kInputShowBreachLines, "Show breach price lines"},
        {kInputResetStored, "Reset stored values (once)"},
        {kInputProfitTarget, "Profit target (0 = off)"},
        {kInputMinimumTradingDays, "Minimum trading days (0 = off)"},
        {kInputBestDayPercent, "Best day at most % of profit (0 = off)"},
        {kInputTradingDaysSoFar, "Trading days so far"},
        {kInputBestDaySoFar, "Best day so far"},
        {kInputTradingDaysCount, "Trading days count"},
        {kInputMoreAccounts, "More accounts to watch (separated by ;)"},
    });

// The character between the names of input 33's accounts.
inline constexpr char kMoreAccountsSeparator = ';';

// --- the panel's dark palette -----------------------------------------------

// The default look, whose level colours are also the colour inputs' defaults and the outputs'.
struct Palette {
    HostColour background;
    HostColour line;
    HostColour text;
    HostColour muted;
    HostColour accent;
    HostColour ok;
    HostColour warning;
    HostColour critical;
    HostColour breached;
};

inline constexpr Palette kDarkPalette{
    .background = 0x1E1A16,
    .line = 0x39312B,
    .text = 0xEFECEA,
    .muted = 0x9C8E84,
    .accent = 0x76C002,
    .ok = 0x76C002,
    .warning = 0x54B5F2,
    .critical = 0x7171F8,
    .breached = 0x7171F8,
};

// --- outputs and lines ----------------------------------------------------------

// Output numbers, in the order they are registered.
enum Output : int32_t {
    kOutputDailyLeft = 0,
    kOutputDrawdownLeft = 1,
    kOutputFloor = 2,
    kOutputDailyLine = 3,
    kOutputFloorLine = 4,
    kOutputDailyLevel = 5,     // -1 off, else the AlertLevel
    kOutputDrawdownLevel = 6,  // -1 off, else the AlertLevel
    kOutputTargetState = 7,    // 0 open, 1 reached; 0 with the targets off
    kOutputTarget = 8,         // the profit target in force, after the best day's raise
    kOutputTradingDays = 9,    // the trading days counted, today's when traded
    kOutputBestDay = 10,       // the best day's profit so far, today's included
    kOutputCount = 11,
};

// An output as the study registers it: its name and default colour and width.
struct OutputLook {
    const char* name;
    HostColour colour;
    int16_t width;
};

inline constexpr std::array<OutputLook, kOutputCount> kOutputLooks =
    inKeyOrder<Output, OutputLook>({
        {kOutputDailyLeft, {"Daily Left", kDarkPalette.ok, 1}},
        {kOutputDrawdownLeft, {"Drawdown Left", kDarkPalette.ok, 1}},
        {kOutputFloor, {"Drawdown Floor", kDarkPalette.warning, 1}},
        {kOutputDailyLine, {"Daily Limit Price Line", kDarkPalette.warning, 2}},
        {kOutputFloorLine, {"Floor Price Line", kDarkPalette.critical, 2}},
        {kOutputDailyLevel, {"Daily Level", kDarkPalette.ok, 1}},
        {kOutputDrawdownLevel, {"Drawdown Level", kDarkPalette.ok, 1}},
        {kOutputTargetState, {"Target State", kDarkPalette.warning, 1}},
        {kOutputTarget, {"Target", kDarkPalette.warning, 1}},
        {kOutputTradingDays, {"Trading Days", kDarkPalette.warning, 1}},
        {kOutputBestDay, {"Best Day", kDarkPalette.warning, 1}},
    });

// The labels of the breach price lines, which take the style of outputs 3 and 4.
inline constexpr const char* kDailyLineLabel = "Daily limit";
inline constexpr const char* kFloorLineLabel = "Drawdown floor";

// --- levels -----------------------------------------------------------------

// A loss rule's level, as the level outputs hold it.
enum class AlertLevel : int32_t { OK = 0, WARNING = 1, CRITICAL = 2, BREACHED = 3 };

inline constexpr std::array<const char*, 4> kLevelNames = {"OK", "WARNING", "CRITICAL", "BREACHED"};

// "OK" for a value that is no level.
constexpr const char* levelName(AlertLevel level) {
    const auto index = static_cast<size_t>(level);
    return index < kLevelNames.size() ? kLevelNames[index] : kLevelNames[0];
}

// --- session zones ------------------------------------------------------------

// The zone rule texts the host converts with, by the time-zone index of the session reset input;
// 0 and 28 are empty (the host's own time).
inline constexpr std::array<const char*, 29> zoneRuleTable = {
    "",
    "HST-10",
    "AKST-09AKDT+01,M3.2.0/02:00,M11.1.0/02:00",
    "PST-08PDT+01,M3.2.0/02:00,M11.1.0/02:00",
    "MST-07",
    "MST-07MDT+01,M3.2.0/02:00,M11.1.0/02:00",
    "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00",
    "EST-05EDT+01,M3.2.0/02:00,M11.1.0/02:00",
    "AST-04ADT+01,M3.2.0/02:00,M11.1.0/02:00",
    "UTC+00",
    "GMT+00BST+01,M3.5.0/01:00,M10.5.0/02:00",
    "CET+01CEST+01,M3.5.0/02:00,M10.5.0/03:00",
    "SAST+02",
    "EET+02EEST+01,M3.5.0/03:00,M10.5.0/04:00",
    "AST+03",
    "MSK+03",
    "MSK+04",
    "GST+04",
    "PKT+05",
    "IST+05:30",
    "BDT+06",
    "WIT+07",
    "HKT+08",
    "JST+09",
    "AEST+10",
    "AEST+10AEDT+01,M10.1.0/02:00,M4.1.0/03:00",
    "UTC+12",
    "NZST+12NZDT+01,M9.5.0/02:00,M4.1.0/03:00",
    "",
};

// --- trade days -------------------------------------------------------------------

inline constexpr int32_t kSecondsPerHour = 3600;
inline constexpr int32_t kSecondsPerMinute = 60;

// A time of day on a wall clock, in seconds since its midnight; 0 to 86399 when valid.
struct TimeOfDay {
    int32_t seconds = 0;
    constexpr TimeOfDay() = default;
    constexpr explicit TimeOfDay(int32_t secondsOfDay) : seconds(secondsOfDay) {}

    constexpr TimeOfDay(int32_t hour, int32_t minute, int32_t second)
        : seconds(hour * kSecondsPerHour + minute * kSecondsPerMinute + second) {}
    constexpr auto operator<=>(const TimeOfDay&) const = default;

    constexpr bool valid() const { return seconds >= 0 && seconds < kSecondsPerDay; }
    // As a time input holds it.
    constexpr double fractionOfDay() const { return seconds / static_cast<double>(kSecondsPerDay); }
    // The clock's hands, for a valid time.
    constexpr int32_t hour() const { return seconds / kSecondsPerHour; }
    constexpr int32_t minute() const { return seconds / kSecondsPerMinute % 60; }
    constexpr int32_t second() const { return seconds % kSecondsPerMinute; }
};

// The time of day of a second on a wall clock (SessionSeconds or Unix seconds alike).
constexpr TimeOfDay timeOfDayAt(int64_t wallSeconds) {
    return TimeOfDay{static_cast<int32_t>(floorMod(wallSeconds, kSecondsPerDay))};
}

// The time of day of a time input, which holds it as a fraction of a day: its microseconds
// rounded (halves away from zero), then cut to the second. A negative fraction gives a negative
// time, and one no clock holds -1: neither is a valid time.
inline TimeOfDay timeOfDayFromFraction(double fractionOfDay) {
    if (fractionOfDay == 0.0) {
        return TimeOfDay{0};
    }
    const double product = fractionOfDay * static_cast<double>(kMicrosecondsPerDay);
    if (!std::isfinite(product) || std::fabs(product) >= 9.2e18) {
        return TimeOfDay{-1};
    }
    const auto micros = static_cast<int64_t>(std::round(product));
    return TimeOfDay{static_cast<int32_t>((micros % kMicrosecondsPerDay) / kMicrosecondsPerSecond)};
}

// The session reset a chart starts with, and under which a stored day without one was made:
// 17:00 in the zone of index 6.
inline constexpr TimeOfDay kDefaultSessionReset{17 * kSecondsPerHour};
inline constexpr int32_t kDefaultSessionZone = 6;

// A trade day begins at the reset on the session zone's wall clock (SessionSeconds) and is
// numbered by the day it begins on. Day and time of day are split first, so that no sum
// overflows even at the ends of the clock's range.
constexpr int64_t tradeDayOf(SessionSeconds now, TimeOfDay reset) {
    const int64_t day = floorDiv(now.value, kSecondsPerDay);
    const int64_t timeOfDay = floorMod(now.value, kSecondsPerDay);
    return day + floorDiv(timeOfDay - reset.seconds, kSecondsPerDay);
}

// The wall-clock moment a trade day begins.
constexpr SessionSeconds tradeDayStart(int64_t tradeDay, TimeOfDay reset) {
    return SessionSeconds{tradeDay * kSecondsPerDay + reset.seconds};
}

// Seconds on the wall clock to the next reset: 1 to 86400.
constexpr int64_t secondsToNextReset(SessionSeconds now, TimeOfDay reset) {
    const int64_t timeOfDay = floorMod(now.value, kSecondsPerDay);
    return kSecondsPerDay - floorMod(timeOfDay - reset.seconds, kSecondsPerDay);
}

// A trade day is named for the calendar day it ends on: the day after it begins, unless it
// begins at midnight.
constexpr CivilDate tradeDateOf(int64_t tradeDay, TimeOfDay reset) {
    return civilFromDays(
        tradeDay +
        floorDiv(static_cast<int64_t>(reset.seconds) + kSecondsPerDay - 1, kSecondsPerDay));
}

}  // namespace korvel::veskar
