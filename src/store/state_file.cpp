// The per-account state file's load, save and reset.
#include "store/state_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/log_line.h"
#include "interface/civil_time.h"
#include "platform/env.h"
#include "settings/account_name.h"
#include "store/saved_record.h"
#include "store/state_path.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

constexpr const char* kWriteProblem = "write";

// Every chart on the account counts the same resets, so a record from before this one is
// recognised by its lower count wherever it comes from.
int64_t resetsSoFar(const StoreAccess& access, const AccountStore& state) {
    std::vector<StoredValues> saved;
    if (readSavedGroups(access, state.currentAccount, saved) &&
        saved.front().resetCount > state.stored.resetCount) {
        return saved.front().resetCount;
    }
    return state.stored.resetCount;
}

// Values kept under the name an account had before the letter-case rule, while nothing was
// saved under its new name yet; only a file of exactly this account is taken.
bool readUnderOldName(const StoreAccess& access, const std::string& account, StoredValues& out) {
    const std::string oldPath = stateFilePathBeforeCaseRule(access.folder, account);
    if (oldPath.empty()) {
        return false;
    }
    std::string text;
    StoredValues fromFile;
    if (!access.env->readWholeFile(oldPath, text) || !parseStoredValues(text, fromFile) ||
        fromFile.account != account) {
        return false;
    }
    out = fromFile;
    return true;
}

}  // namespace

bool periodicSaveDue(double now, double lastSaveAttempt) {
    return now < lastSaveAttempt || now - lastSaveAttempt >= 5.0;
}

void loadStoredValues(const StoreAccess& access, AccountStore& state) {
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;
    state.knownText = 0;
    state.sharedFile = false;

    std::string text;
    bool takenOver = false;
    if (access.env->readWholeFile(stateFilePath(access, state.currentAccount), text)) {
        state.knownText = fileTextHash(text);
        std::vector<StoredValues> groups;
        // Another account's file is never chosen; one written for it in between is not ours.
        if (parseStoredGroups(text, groups) && groups.front().account == state.currentAccount) {
            state.stored = groups.front();
            state.sharedFile = holdsSharedValues(groups);
        } else {
            access.log(logPrefix(kStudyName, state.currentAccount) +
                       "stored values could not be read, starting fresh");
        }
    } else {
        takenOver = readUnderOldName(access, state.currentAccount, state.stored);
    }

    state.storedLoaded = true;
    // Values taken from the old name are written under the new one at the next save.
    state.dirty = takenOver;
    state.saveCollided = false;
}

namespace {

// A minute of clocks apart is not a clock ahead.
constexpr int64_t kClockSlack = 60;

// A later trade day of the chart's source and session found while the chart's own clock is still
// well before that day began: started on a clock ahead of this one's, and never joined.
void noteDayAhead(StoredValues& own, const std::vector<StoredValues>& groups) {
    for (const StoredValues& file : groups) {
        const int64_t begins = tradeDayStart(file.tradeDay, file.session.reset).value;
        if (file.initialised && file.source == own.source && file.session == own.session &&
            file.tradeDay > own.tradeDay && own.lastAt != 0 && own.lastAt < begins - kClockSlack) {
            own.dayAheadSeen = file.tradeDay;
        }
    }
}

// A copy of the chart's own group in the file of its day or an earlier one: what the chart last
// saved, or another chart of the group did. One of a later day (a clock ahead of this chart's) is
// kept as it is, beside it.
bool ownCopy(const StoredValues& own, const StoredValues& file) {
    return sameGroup(own, file) && file.tradeDay <= own.tradeDay;
}

// The chart's record with the file's groups: its own group merged, what it shares with the others
// folded in. A file of more resets than the record's replaces it (with its group's values when
// the file has them); one of fewer is written over whole.
StoredValues mergedWithFile(const StoredValues& own, std::vector<StoredValues>& groups) {
    StoredValues merged = own;
    const int64_t fileResets = groups.empty() ? own.resetCount : groups.front().resetCount;
    if (fileResets < own.resetCount) {
        groups.clear();
    } else if (fileResets > own.resetCount) {
        StoredValues fresh;
        fresh.account = own.account;
        fresh.resetCount = fileResets;
        fresh.source = own.source;
        fresh.session = own.session;
        fresh.ruleKeys = own.ruleKeys;
        merged = fresh;
    }
    for (const StoredValues& file : groups) {
        if (!sameGroup(merged, file)) {
            foldSharedValues(merged, file);
        } else if (!merged.initialised) {
            merged = file;
        } else if (ownCopy(merged, file)) {
            mergeStoredValues(merged, file);
        } else {
            foldSharedValues(merged, file);
        }
    }
    return merged;
}

// The groups written: the chart's first, the others with the peaks of their source raised to
// its; the latest trade day first (what an earlier build reads), at most kMostStoredGroups, the
// oldest days left out.
std::vector<StoredValues> groupsToWrite(const StoredValues& merged,
                                        const std::vector<StoredValues>& groups) {
    std::vector<StoredValues> out{merged};
    for (const StoredValues& file : groups) {
        if (ownCopy(merged, file) || (sameGroup(file, merged) && !merged.initialised)) {
            continue;
        }
        StoredValues other = file;
        if (other.initialised && other.source == merged.source) {
            raisePeaks(other, merged);
        }
        out.push_back(std::move(other));
    }
    std::stable_sort(out.begin(), out.end(), [](const StoredValues& a, const StoredValues& b) {
        return a.initialised > b.initialised ||
               (a.initialised == b.initialised && a.tradeDay > b.tradeDay);
    });
    for (size_t i = out.size(); out.size() > kMostStoredGroups && i-- > 0;) {
        if (!sameGroup(out[i], merged) || out[i].tradeDay != merged.tradeDay) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return out;
}

// How a save treats the file's record of the account.
enum class Merge {
    WithFile,  // merged with it
    Over       // written over it whole: a reset whose count can go no higher
};

// What a save came to, and why it left the file as it was.
struct WriteOutcome {
    ReplaceResult result = ReplaceResult::Failed;
    SystemStatus system;         // the system's reason, when Busy or Failed
    bool folderFailed = false;   // the state folder could not be made
    const char* kept = nullptr;  // why the file was left as it is, when Kept
};

std::string whyNotWritten(const WriteOutcome& outcome) {
    if (outcome.result == ReplaceResult::Kept) {
        return outcome.kept != nullptr ? outcome.kept : "the file was left as it is";
    }
    const std::string reason = reasonText(outcome.system);
    if (outcome.folderFailed) {
        return "its folder could not be made (" + reason + ")";
    }
    if (outcome.result == ReplaceResult::Busy) {
        return outcome.system.code != 0 ? "another save held the file (" + reason + ")"
                                        : "another save held the file";
    }
    return reason;
}

WriteOutcome writeStoredValues(const StoreAccess& access, AccountStore& state,
                               const std::string& path, Merge merge) {
    const std::string& folder = access.folder;
    WriteOutcome outcome;
    // Without its folder nothing below can be written: the folder's reason is the save's.
    const SystemStatus folderMade = access.env->createFolder(folder);
    if (!folderMade) {
        outcome.system = folderMade;
        outcome.folderFailed = true;
    } else {
        // Other instances on the same account may have seen higher peaks or told levels; the
        // file is read and replaced under one hold, so their saves cannot slip in between. A
        // file that another account's save took in the meantime is left to it.
        const ReplaceStatus replaced = replaceFile(
            *access.env, path, [&](const std::string* current) -> std::optional<std::string> {
                std::vector<StoredValues> groups;
                if (current != nullptr && parseStoredGroups(*current, groups)) {
                    if (isOtherAccountsFile(folder, path, groups.front(), state.stored.account,
                                            access.names)) {
                        outcome.kept = "the file holds another account's values";
                        return std::nullopt;
                    }
                    if (groups.front().account != state.stored.account || merge == Merge::Over) {
                        groups.clear();
                    }
                } else {
                    groups.clear();
                }
                if ((current != nullptr && fileTextHash(*current) != state.knownText) ||
                    holdsSharedValues(groups)) {
                    state.sharedFile = true;
                }
                noteDayAhead(state.stored, groups);
                const StoredValues merged = mergedWithFile(state.stored, groups);
                keepMerged(state.stored, merged);
                const std::vector<StoredValues> written = groupsToWrite(merged, groups);
                state.sharedFile = state.sharedFile || written.size() > 1;
                std::string text = serializeStoredGroups(written, state.sharedFile);
                // Never written beyond what the load reads: the file would be refused as damaged.
                if (text.size() > kMostReadBytes) {
                    outcome.kept = "its values are more than a start reads";
                    return std::nullopt;
                }
                state.knownText = fileTextHash(text);
                return text;
            });
        outcome.result = replaced.result;
        outcome.system = replaced.system;
    }
    state.dirty = outcome.result != ReplaceResult::Replaced;
    // A collision with another writer ends within a moment: the next call tries again.
    state.saveCollided = outcome.result == ReplaceResult::Busy;
    return outcome;
}

// Saves into the account's file; the account's own file is chosen again when another account
// took the usual one. Returns the outcome and the path it was written to.
WriteOutcome writeAccountFile(const StoreAccess& access, AccountStore& state, std::string& path,
                              Merge merge = Merge::WithFile) {
    path = stateFilePath(access, state.currentAccount);
    WriteOutcome outcome = writeStoredValues(access, state, path, merge);
    if (outcome.result == ReplaceResult::Kept) {
        const std::string chosen = stateFilePath(access, state.currentAccount);
        if (chosen != path) {
            path = chosen;
            outcome = writeStoredValues(access, state, path, merge);
        }
    }
    return outcome;
}

// Once while the marker stands: the file, then why it was not written (and anything more).
void reportNotWritten(const StoreAccess& access, AccountStore& state, const std::string& path,
                      const WriteOutcome& outcome, const std::string& more = std::string()) {
    if (state.lastProblem == kWriteProblem) {
        return;
    }
    state.lastProblem = kWriteProblem;
    access.log(std::string(kStudyName) + " | could not write " + path);
    access.log(logPrefix(kStudyName, state.currentAccount) +
               "stored values not saved: " + whyNotWritten(outcome) + more);
}

// A record worth writing: one set up, or the mark of a reset that must reach every chart; never
// one of a name longer than the file holds whole.
bool worthWriting(const StoredValues& stored) {
    return (stored.initialised || stored.resetCount > 0) &&
           stored.account.size() <= kMostAccountNameBytes;
}

}  // namespace

void saveStoredValues(const StoreAccess& access, AccountStore& state) {
    if (!worthWriting(state.stored)) {
        return;
    }
    std::string path;
    const WriteOutcome outcome = writeAccountFile(access, state, path);
    if (outcome.result != ReplaceResult::Replaced) {
        reportNotWritten(access, state, path, outcome);
    }
}

void retryCollidedSave(const StoreAccess& access, AccountStore& state) {
    if (!worthWriting(state.stored)) {
        return;
    }
    std::string path;
    const WriteOutcome outcome = writeAccountFile(access, state, path);
    // Meeting the other writer again was told with the first collision; anything else is a
    // failure of its own.
    if (outcome.result != ReplaceResult::Replaced && outcome.result != ReplaceResult::Busy) {
        reportNotWritten(access, state, path, outcome);
    }
}

void resetStoredValuesAndFile(const StoreAccess& access, AccountStore& state) {
    const int64_t resets = resetsSoFar(access, state);
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;
    // The count stops at the bound the load takes. A reset there still starts the file over,
    // written over it rather than merged (the file's count is no lower than this one's).
    const bool atBound = resets >= kMostResets;
    state.stored.resetCount = atBound ? kMostResets : resets + 1;
    // Written at once, whole: every group of the account starts over, and no chart's save or
    // restart can bring a value from before the reset back.
    std::string path;
    const WriteOutcome outcome =
        writeAccountFile(access, state, path, atBound ? Merge::Over : Merge::WithFile);
    if (outcome.result != ReplaceResult::Replaced) {
        // The values from before the reset must not come back at the next start.
        const SystemStatus deleted =
            access.env->deleteFile(stateFilePath(access, state.currentAccount));
        state.dirty = true;
        reportNotWritten(access, state, path, outcome,
                         deleted ? std::string()
                                 : "; the file with the values from before the reset could not "
                                   "be deleted either (" +
                                       reasonText(deleted) + ")");
    }
    access.log(logPrefix(kStudyName, state.currentAccount) + "stored values reset");
}

}  // namespace korvel::veskar
