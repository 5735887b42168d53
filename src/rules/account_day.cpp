#include "rules/account_day.h"

#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

// The saved record of this account on `day` under `session`, from no earlier reset than this
// chart's. A day of another session setting began at another moment, at another balance.
bool readSameDay(const SavedRecordSource* saved, const StoredValues& stored, int64_t day,
                 const SessionSetting& session, StoredValues& out) {
    return saved != nullptr && saved->read != nullptr && saved->read(saved->context, out) &&
           out.initialised && out.account == stored.account && out.tradeDay == day &&
           out.session == session && out.resetCount >= stored.resetCount;
}

void raiseTo(int32_t& level, int32_t other) {
    if (other > level) {
        level = other;
    }
}

}  // namespace

bool joinStartedDay(StoredValues& stored, int64_t today, const SessionSetting& session,
                    const SavedRecordSource* saved) {
    StoredValues file;
    if (!readSameDay(saved, stored, today, session, file)) {
        return false;
    }
    // Its baselines, entered start balance, alerted levels and the day's target values, and the
    // higher of each peak and count.
    takeDayFrom(stored, file);
    return true;
}

void takeReportedLevels(StoredValues& stored, const SavedRecordSource* saved) {
    StoredValues file;
    if (readSameDay(saved, stored, stored.tradeDay, stored.session, file)) {
        for (const RuleId rule : kRuleIds) {
            raiseTo(stored.levelAlerted[rule], file.levelAlerted[rule]);
        }
        stored.targetAlerted = stored.targetAlerted || file.targetAlerted;
        stored.raiseAlertedToday = stored.raiseAlertedToday || file.raiseAlertedToday;
    }
}

}  // namespace korvel::veskar
