// The trade day and what was told belong to the account, not to one chart: several charts (and
// several copies of the application) on one account tell one story through the file, each value
// shared by the charts for which it means the same (store/stored_values.h).
#pragma once

#include <cstdint>
#include <vector>

#include "settings/limits_types.h"
#include "settings/session_setting.h"

namespace korvel::veskar {

struct StoredValues;

// The account's file as last saved by any chart on it, every group. Read only when the chart's
// group changes, at a roll-over and before a new level is told, a handful of times a day; `read`
// returns false when there is no usable file, and the chart then goes on with its own values.
struct SavedRecordSource {
    bool (*read)(void* context, std::vector<StoredValues>& out) = nullptr;
    void* context = nullptr;
};

// Who a chart is in the account's file: where its balance comes from, when its days begin and
// its rules' settings.
struct ChartGroup {
    int32_t source = 0;
    SessionSetting session;
    PerRule<uint32_t> ruleKeys;
};

// The groups of this account's file of this chart's resets; false (and none) when there are
// none.
bool readSavedGroups(const SavedRecordSource* saved, const StoredValues& stored,
                     std::vector<StoredValues>& out);

// Makes the record the chart's group's when it is another's: the group's own values from the
// file when it has them; else the record goes on with the day of its source and session (its
// own, or another group's from the file), the levels and targets of changed rule settings to
// be told again (the daily loss of another session setting's day too, which goes on under this
// chart's clock); one of another source starts afresh with the peaks of its source.
void takeGroup(StoredValues& stored, const ChartGroup& group, int64_t today,
               const SavedRecordSource* saved);

// Everything the groups know that the record shares (the file's copy of its own group merged as
// a save merges it, as long as it is not of a later day).
void foldGroups(StoredValues& stored, const std::vector<StoredValues>& groups);

// The last balance the charts of the source and session setting saw of the record's day: the close
// of that day at a roll-over.
void takeLastClose(StoredValues& stored, const std::vector<StoredValues>& groups);

// The record of a group of the same source and session setting that started `today`, its own
// group's first, or nullptr; never a day this chart saw in the file well before it began by its
// own clock (StoredValues::dayAheadSeen).
const StoredValues* startedDayOf(const std::vector<StoredValues>& groups,
                                 const StoredValues& stored, int64_t today);

// Before a new level or target is told: what the charts that share it have told already.
void takeReportedLevels(StoredValues& stored, const SavedRecordSource* saved);

}  // namespace korvel::veskar
