#include "rules/account_day.h"

#include "settings/rule_record.h"
#include "store/stored_values.h"

namespace korvel::veskar {

bool readSavedGroups(const SavedRecordSource* saved, const StoredValues& stored,
                     std::vector<StoredValues>& out) {
    out.clear();
    if (saved == nullptr || saved->read == nullptr || !saved->read(saved->context, out) ||
        out.empty() || out.front().account != stored.account ||
        out.front().resetCount != stored.resetCount) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

// The file's record of the group itself, or nullptr.
const StoredValues* groupInFile(const StoredValues& stored, const ChartGroup& group,
                                const std::vector<StoredValues>& groups) {
    StoredValues wanted = stored;
    wanted.source = group.source;
    wanted.session = group.session;
    wanted.ruleKeys = group.ruleKeys;
    for (const StoredValues& file : groups) {
        if (file.initialised && sameGroup(file, wanted)) {
            return &file;
        }
    }
    return nullptr;
}

// What a record of another group goes on from: its own day under other rule settings; else the
// day of a group of its source and session in the file; else, another session setting's record
// of its source, its peaks and its day's start, the day under this chart's clock and what was
// told of its day told again; else a fresh record.
void startFromOtherGroup(StoredValues& stored, const ChartGroup& group, int64_t today,
                         const std::vector<StoredValues>& groups) {
    if (stored.initialised && stored.source == group.source && stored.session == group.session) {
        return;
    }
    for (const StoredValues& file : groups) {
        if (file.initialised && file.source == group.source && file.session == group.session) {
            stored = file;
            return;
        }
    }
    if (stored.initialised && stored.source == group.source && !groups.empty()) {
        if (stored.tradeDay > today) {
            stored.tradeDay = today;
        }
        for (const RuleId rule : kRuleIds) {
            if (ruleRecord(rule).toldPerSession) {
                forgetToldToday(stored, rule);
            }
        }
    } else if (!stored.initialised || !groups.empty()) {
        StoredValues fresh;
        fresh.account = stored.account;
        fresh.resetCount = stored.resetCount;
        stored = fresh;
    }
}

// Another group's balance saved without a time while this chart's has one. A file of several
// groups carries the times, so that save was made while its group was still alone in the file:
// before this chart's group was in it, and so before what this chart has seen since (a record
// of an earlier build that no chart writes any more is such a one).
bool untimedOfAnotherGroup(const StoredValues& file, const StoredValues& stored) {
    return file.lastAt == 0 && stored.lastAt != 0 && !sameGroup(file, stored);
}

}  // namespace

void takeGroup(StoredValues& stored, const ChartGroup& group, int64_t today,
               const SavedRecordSource* saved) {
    if (stored.source == group.source && stored.session == group.session &&
        stored.ruleKeys == group.ruleKeys) {
        return;
    }
    std::vector<StoredValues> groups;
    readSavedGroups(saved, stored, groups);
    if (const StoredValues* own = groupInFile(stored, group, groups)) {
        stored = *own;
        return;
    }
    startFromOtherGroup(stored, group, today, groups);
    // What was told under other settings of a rule is told again under these.
    for (const RuleId rule : kRuleIds) {
        if (stored.ruleKeys[rule] != group.ruleKeys[rule]) {
            forgetTold(stored, rule);
        }
    }
    stored.source = group.source;
    stored.session = group.session;
    stored.ruleKeys = group.ruleKeys;
    if (stored.initialised) {
        foldGroups(stored, groups);
    } else {
        // Nothing of a day to go on with: the peaks of the source only.
        for (const StoredValues& file : groups) {
            if (file.initialised && file.source == stored.source) {
                raisePeaks(stored, file);
            }
        }
    }
}

void foldGroups(StoredValues& stored, const std::vector<StoredValues>& groups) {
    for (const StoredValues& file : groups) {
        if (sameGroup(stored, file) && file.tradeDay <= stored.tradeDay) {
            mergeStoredValues(stored, file);
        } else {
            foldSharedValues(stored, file);
        }
    }
}

void takeLastClose(StoredValues& stored, const std::vector<StoredValues>& groups) {
    for (const StoredValues& file : groups) {
        if (file.initialised && file.source == stored.source && file.session == stored.session &&
            file.tradeDay == stored.tradeDay && !untimedOfAnotherGroup(file, stored) &&
            seenLater(file, stored)) {
            stored.lastBalance = file.lastBalance;
            stored.lastAt = file.lastAt;
        }
    }
}

const StoredValues* startedDayOf(const std::vector<StoredValues>& groups,
                                 const StoredValues& stored, int64_t today) {
    if (stored.dayAheadSeen == today) {
        return nullptr;
    }
    const StoredValues* found = nullptr;
    for (const StoredValues& file : groups) {
        if (file.initialised && file.source == stored.source && file.session == stored.session &&
            file.tradeDay == today && (found == nullptr || sameGroup(file, stored))) {
            found = &file;
        }
    }
    return found;
}

void takeReportedLevels(StoredValues& stored, const SavedRecordSource* saved) {
    std::vector<StoredValues> groups;
    if (readSavedGroups(saved, stored, groups)) {
        for (const StoredValues& file : groups) {
            if (file.tradeDay == stored.tradeDay || !sameGroup(stored, file)) {
                foldSharedValues(stored, file);
            }
        }
    }
}

}  // namespace korvel::veskar
