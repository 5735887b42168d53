// The trade day and the alerted levels belong to the account, not to one chart: several charts
// (and several copies of the application) on one account tell one story through the file.
#pragma once

#include <cstdint>

namespace korvel::veskar {

struct SessionSetting;
struct StoredValues;

// The account's record as last saved by any chart on it. Read only at a roll-over and before a
// new level is reported, a handful of times a day; `read` returns false when there is no usable
// record, and the chart then goes on with its own values.
struct SavedRecordSource {
    bool (*read)(void* context, StoredValues& out) = nullptr;
    void* context = nullptr;
};

// At a roll-over to `today`: when another chart of the same session setting has already started
// that day, takes its baselines, entered start balance, alerted levels and the day's target
// values, and the higher of both peaks and of the counted days and best day. True when it did;
// the day is then not started again.
bool joinStartedDay(StoredValues& stored, int64_t today, const SessionSetting& session,
                    const SavedRecordSource* saved);

// Before a new level or target alert is reported: what another chart of the same session setting
// has already told today.
void takeReportedLevels(StoredValues& stored, const SavedRecordSource* saved);

}  // namespace korvel::veskar
