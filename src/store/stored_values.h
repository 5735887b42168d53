// The values that outlive the host process, and the one table of their version 1 text format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/limits_types.h"
#include "settings/session_setting.h"
#include "store/stored_text.h"

namespace korvel::veskar {

// Where the trade day's start balance came from.
enum class SessionStartSource : int32_t {
    RollOver = 0,   // the balance at the first evaluation of the day
    DayFigure = 1,  // the balance less the chart symbol's profit or loss of the day
    Estimated = 2,  // the balance when the study started in the middle of the day
    Entered = 3,    // the session start balance input
};

// The most trade days the file counts.
inline constexpr int32_t kMostCountedDays = 100000;

// Each field is one entry of the table in stored_values.cpp, which gives its key, its text form,
// how a merge treats it and when a change of it is saved.
struct StoredValues {
    std::string account;
    bool initialised = false;
    int64_t tradeDay = 0;
    double accountSize = 0;
    bool accountSizeFromBalance = false;
    double sessionStartBalance = 0;
    double sessionStartEquity = 0;
    SessionStartSource sessionStartSource = SessionStartSource::RollOver;
    double manualStartBalance = 0;
    double highestEquity = 0;
    double highestClose = 0;
    double lastBalance = 0;
    bool ledgerInitialised = false;
    double ledgerBase = 0;
    double ledgerCumulative = 0;
    PerRule<int32_t> levelAlerted;  // the highest level alerted today, per rule
    // Resets of the account's stored values so far, so that a chart still holding values from
    // before a reset never writes them back. Written only once there has been one.
    int64_t resetCount = 0;
    // The evaluation's targets, counted only while they are on.
    int32_t tradingDaysCounted = 0;  // trade days closed with a trade in them
    bool tradedToday = false;
    double bestDay = 0;              // the best profit of a counted day
    bool targetAlerted = false;      // "Target REACHED" was told, once per evaluation
    bool raiseAlertedToday = false;  // "Target raised by the best day" was told today
    // The session setting the day's values were made under: only a chart of the same setting
    // shares them.
    SessionSetting session;

    bool operator==(const StoredValues&) const = default;
};

void resetStoredValues(StoredValues& values);

// The entries in table order. Optional entries (every one after the first 18, which every file
// since version 1 holds) are left out at their default value.
std::string serializeStoredValues(const StoredValues& values);
// All or nothing: on false the output is untouched. Unknown keys are ignored, and a missing
// optional key reads as its default.
bool parseStoredValues(std::string_view text, StoredValues& out);

// Folds the file's copy into the instance's record before a save: peaks take the higher value,
// the day's values a later trade day's (the higher level of the same day only under the same
// session setting), and the rest stay the instance's own. A copy with more resets replaces the
// record whole; one with fewer is left out.
void mergeStoredValues(StoredValues& own, const StoredValues& fromFile);
// The file's trade day taken whole, as a merge takes a later day: the day's values, and the
// higher of each peak and count. The rest stays the instance's own.
void takeDayFrom(StoredValues& own, const StoredValues& fromFile);
// What the merge brought in becomes the instance's own (whole after another chart's reset),
// except a later trade day from the file: the chart keeps evaluating its own day (its session
// settings may put it on an earlier one) and would otherwise roll back and forth at every save. It
// still takes the peaks.
void keepMerged(StoredValues& own, const StoredValues& merged);

// How soon a change has to reach the file.
enum class SaveUrgency {
    None,
    Paced,  // figures that follow the market: within 5 seconds
    AtOnce  // what a floor or the next session depends on
};
SaveUrgency saveUrgency(const StoredValues& before, const StoredValues& after);

}  // namespace korvel::veskar
