// The values that outlive the host process, and the one table of their version 1 text format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// The most resets the file counts: the count stops there.
inline constexpr int64_t kMostResets = 1000000000;
// The largest stored figures, in whole units. The study takes host amounts and money inputs of
// at most 1e12 (kLargestAmount): a balance is one of them, with room; a figure with a profit in
// it, an equity (a balance and its open profit) or a day's profit, is made of two. A load
// refuses a figure beyond its bound, and a save never writes one beyond it.
inline constexpr int64_t kMostStoredBalance = 2000000000000;
inline constexpr int64_t kMostStoredWithProfit = 4000000000000;
// The most groups one account's file keeps (see StoredValues::source and ruleKeys).
inline constexpr size_t kMostStoredGroups = 8;
// The widest session-clock time the file holds: the trade days' range in seconds.
inline constexpr int64_t kMostSessionSeconds = 100000000LL * kSecondsPerDay;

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
    // The highest level told today, per rule, by an alert or a Message Log line (what earlier
    // builds, which told both, call alerted); and how far the alert and the line each stay below
    // it, for a chart that tells only one of them (see toldLevel).
    PerRule<int32_t> levelAlerted;
    PerRule<int32_t> alertShort;
    PerRule<int32_t> lineShort;
    // Resets of the account's stored values so far, so that a chart still holding values from
    // before a reset never writes them back. Written only once there has been one.
    int64_t resetCount = 0;
    // The evaluation's targets, counted only while they are on.
    int32_t tradingDaysCounted = 0;  // trade days closed with a trade in them
    bool tradedToday = false;
    double bestDay = 0;              // the best profit of a counted day
    bool targetAlerted = false;      // "Target REACHED" was told, once per evaluation
    bool raiseAlertedToday = false;  // "Target raised by the best day" was told today
    int64_t reachedDay = 0;          // the trade day the targets were first reached; 0 never
    // The session setting the day's values were made under: only a chart of the same setting
    // shares them.
    SessionSetting session;
    // When the last balance was seen, on the clock of the chart that saw it (session seconds); the
    // time of the balance the last roll-over took as the close; the trade day the entered start
    // balance was applied on; the last trade day closed while the targets were on (a day is
    // counted only past it).
    int64_t lastAt = 0;
    int64_t closeAt = 0;
    int64_t manualDay = 0;
    int64_t countedThrough = 0;
    // Whose values these are. Charts on one account share a value only where it means the
    // same for both: the source of the balance (0 the account data, n the chart symbol's trades
    // of chart n), the session setting above, and each rule's settings (a fingerprint, 0 at the
    // inputs' defaults). The file keeps one group of values per such combination.
    int32_t source = 0;
    PerRule<uint32_t> ruleKeys;
    // Not stored: a trade day this chart found in the file while its own clock was still well
    // before that day began. Such a day was started on a clock ahead of this one's, at a balance
    // that may not be the day's start, and is never joined.
    int64_t dayAheadSeen = 0;

    bool operator==(const StoredValues&) const = default;
};

void resetStoredValues(StoredValues& values);

// The highest level of a rule told today as an alert, or as a Message Log line.
enum class Told { Alert, Line };
inline int32_t toldLevel(const StoredValues& values, RuleId rule, Told how) {
    return values.levelAlerted[rule] -
           (how == Told::Alert ? values.alertShort[rule] : values.lineShort[rule]);
}
void setToldLevels(StoredValues& values, RuleId rule, int32_t alert, int32_t line);
// Nothing told today of the rule (its levels, a target's raise): at a new day, or under another
// session setting for a rule whose report holds for its own only. Without a rule, of every rule.
void forgetToldToday(StoredValues& values, RuleId rule);
void forgetToldToday(StoredValues& values);
// Nothing told under the rule's settings, today or before (a target reached): its settings
// changed.
void forgetTold(StoredValues& values, RuleId rule);

// The entries in table order. An entry that is not required (every file since version 1 holds
// the required ones) is left out at its default value.
std::string serializeStoredValues(const StoredValues& values);
// All or nothing: on false the output is untouched. Unknown keys are ignored, and a missing
// optional key reads as its default.
bool parseStoredValues(std::string_view text, StoredValues& out);

// Of two balances seen on the same day, true when `other`'s was seen later; where a side has no
// time (a file of a chart that wrote alone), when it is the higher, which can only bring the
// floor's close and an unseen day's start up.
bool seenLater(const StoredValues& other, const StoredValues& own);
// True when both records are one group's: the same balance source, session setting and rule
// settings. Charts of one group share every value; other groups only what means the same.
bool sameGroup(const StoredValues& a, const StoredValues& b);
// Folds the file's copy of the same group into the instance's record before a save: peaks take
// the higher value, the day's values a later trade day's (on the same day the higher start, an
// entered one first, and the later balance seen), a day counted once, the higher level told. A
// copy with more resets replaces the record whole; one with fewer is left out.
void mergeStoredValues(StoredValues& own, const StoredValues& fromFile);
// Another group's record folded in where it means the same for both: the peaks of the same
// balance source; the days counted and, on the same trade day of the same session setting, the
// day's start, the later balance seen and today's trade; a level or target told under the same
// rule settings on the same day; the target reached under the same target settings. Never moves
// the day; a record of other resets is left out.
void foldSharedValues(StoredValues& own, const StoredValues& other);
// The peaks of another record of the same balance source, where they are higher: what every
// merge takes of them.
void raisePeaks(StoredValues& own, const StoredValues& other);
// The trade day another chart of the same source and session setting started, taken: its start,
// its last balance and today's trade, and its entered start balance when that was applied on
// it. What was told of the day left is cleared (the caller folds in what was told of this one).
void takeDayFrom(StoredValues& own, const StoredValues& fromFile);
// What the merge brought in becomes the instance's own (whole after another chart's reset),
// except a later trade day from the file: the chart keeps evaluating its own day (its session
// settings may put it on an earlier one) and would otherwise roll back and forth at every save. It
// still takes the peaks, the counts and the target told.
void keepMerged(StoredValues& own, const StoredValues& merged);

// One account's file: every group's values, the first the one earlier builds read (the group of
// the latest trade day). Groups after the first carry their keys with the suffix ".<n>". Only a
// file that several charts write (`shared`) holds the times of the values (lastAt, closeAt): a
// chart alone writes its file as earlier builds did.
std::string serializeStoredGroups(const std::vector<StoredValues>& groups, bool shared);
// True when the groups show a file several charts write: more than one group, or times.
bool holdsSharedValues(const std::vector<StoredValues>& groups);
// All or nothing, as parseStoredValues; a file of one group gives one record.
bool parseStoredGroups(std::string_view text, std::vector<StoredValues>& out);

// How soon a change has to reach the file.
enum class SaveUrgency {
    None,
    Paced,  // figures that follow the market: within 5 seconds
    AtOnce  // what a floor or the next session depends on
};
SaveUrgency saveUrgency(const StoredValues& before, const StoredValues& after);

}  // namespace korvel::veskar
