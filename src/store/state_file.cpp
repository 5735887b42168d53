// Where the per-account state file lives, and its load, save and reset.
#include "store/state_file.h"

#include <cstdint>
#include <optional>

#include "format/log_line.h"
#include "platform/env.h"
#include "store/saved_record.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

constexpr size_t kStemMaxKept = 80;
constexpr const char* kWriteProblem = "write";

bool keptInStem(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_';
}

// lowestPort: '0' for the names Windows takes for a device, '1' for those that open a port.
bool isDeviceName(const std::string& stem, char lowestPort) {
    std::string upper;
    for (const char c : stem) {
        upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") {
        return true;
    }
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           upper[3] >= lowestPort && upper[3] <= '9';
}

uint32_t fnv1a(const std::string& text) {
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

uint64_t fnv1a64(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    return hash;
}

// Every chart on the account counts the same resets, so a record from before this one is
// recognised by its lower count wherever it comes from.
int64_t resetsSoFar(const std::string& folder, const AccountStore& state) {
    StoredValues saved;
    if (readSavedRecord(folder, state.currentAccount, saved) &&
        saved.resetCount > state.stored.resetCount) {
        return saved.resetCount;
    }
    return state.stored.resetCount;
}

// Steps 1 and 2 of the stem: safe bytes kept, every other byte "_", at most 80 bytes.
std::string keptStemBytes(const std::string& account) {
    std::string stem;
    stem.reserve(account.size());
    for (const char c : account) {
        stem.push_back(keptInStem(static_cast<unsigned char>(c)) ? c : '_');
    }
    if (stem.size() > kStemMaxKept) {
        stem.resize(kStemMaxKept);
    }
    return stem;
}

void appendHex(std::string& stem, uint64_t hash, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    stem.push_back('-');
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        stem.push_back(kHex[(hash >> shift) & 0xFu]);
    }
}

void appendHash(std::string& stem, const std::string& account) {
    appendHex(stem, fnv1a(account), 8);
}

bool hasLowerCaseLetter(const std::string& stem) {
    for (const char c : stem) {
        if (c >= 'a' && c <= 'z') {
            return true;
        }
    }
    return false;
}

// The stem of the file name before these rules: a byte replaced or the text cut, nothing else.
std::string stemBeforeCaseRule(const std::string& account) {
    std::string stem = keptStemBytes(account);
    if (stem != account) {
        appendHash(stem, account);
    }
    return stem;
}

std::string statePathWithStem(const std::string& folder, const std::string& stem) {
    std::string path = folder;
    path.push_back(pathSeparator());
    path += stem;
    path += ".state";
    return path;
}

// The usual file of an account, before any other account's file is looked at.
std::string stateFilePathOf(const std::string& folder, const std::string& account) {
    return statePathWithStem(folder, accountFileStem(account));
}

// Values kept under the name an account had before the letter-case rule, while nothing was
// saved under its new name yet; only a file of exactly this account is taken.
bool readUnderOldName(const std::string& folder, const std::string& account, StoredValues& out) {
    const std::string oldStem = stemBeforeCaseRule(account);
    // COM0 and LPT0 were plain names before and no port answers to them; the others could hang.
    if (oldStem == accountFileStem(account) || isDeviceName(oldStem, '1')) {
        return false;
    }
    std::string text;
    StoredValues fromFile;
    if (!readWholeFile(statePathWithStem(folder, oldStem), text) ||
        !parseStoredValues(text, fromFile) || fromFile.account != account) {
        return false;
    }
    out = fromFile;
    return true;
}

}  // namespace

bool isWindowsDeviceName(const std::string& stem) {
    return isDeviceName(stem, '0');
}

std::string accountFileStem(const std::string& account) {
    std::string stem = keptStemBytes(account);
    // The hash tells apart what the name alone would not: replaced bytes, a cut, accounts that
    // differ only in letter case (one file on a case-insensitive file system, so any lower-case
    // letter gets the case-sensitive hash), and names Windows takes for a device.
    if (stem != account || hasLowerCaseLetter(stem) || isWindowsDeviceName(stem)) {
        appendHash(stem, account);
    }
    return stem;
}

std::string stateFolderPath(const std::string& dataFolder) {
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder.push_back(pathSeparator());
    }
    folder += kStateFolderName;
    return folder;
}

namespace {

// The file of an account whose usual file holds another account: the stem with a 64-bit hash.
std::string secondStatePath(const std::string& folder, const std::string& account) {
    std::string stem = keptStemBytes(account);
    appendHex(stem, fnv1a64(account), 16);
    return statePathWithStem(folder, stem);
}

// A record of another account that this file name is that account's own name for: one whose
// name shares the stem and hash. Anything else there (a copied file, a damaged account name)
// is unusable and is replaced.
bool isOtherAccountsFile(const std::string& folder, const std::string& path,
                         const StoredValues& held, const std::string& account) {
    return held.account != account && (stateFilePathOf(folder, held.account) == path ||
                                       secondStatePath(folder, held.account) == path);
}

// 1: the file holds this account's values, -1: another account's own file, 0: neither.
int holderOf(const std::string& folder, const std::string& path, const std::string& account) {
    std::string text;
    StoredValues held;
    if (!readWholeFile(path, text) || !parseStoredValues(text, held)) {
        return 0;
    }
    if (held.account == account) {
        return 1;
    }
    return isOtherAccountsFile(folder, path, held, account) ? -1 : 0;
}

}  // namespace

std::string stateFilePath(const std::string& folder, const std::string& account) {
    const std::string usual = stateFilePathOf(folder, account);
    const int usualHolder = holderOf(folder, usual, account);
    if (usualHolder == 1) {
        return usual;
    }
    const std::string second = secondStatePath(folder, account);
    if (usualHolder == -1 || holderOf(folder, second, account) == 1) {
        return second;
    }
    return usual;
}

void loadStoredValues(const StoreAccess& access, AccountStore& state) {
    const std::string& folder = access.folder;
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;

    std::string text;
    bool takenOver = false;
    if (readWholeFile(stateFilePath(folder, state.currentAccount), text)) {
        StoredValues fromFile;
        // Another account's file is never chosen; one written for it in between is not ours.
        if (parseStoredValues(text, fromFile) && fromFile.account == state.currentAccount) {
            state.stored = fromFile;
        } else {
            access.log(std::string(kStudyName) + " | " + state.currentAccount +
                       " | stored values could not be read, starting fresh");
        }
    } else {
        takenOver = readUnderOldName(folder, state.currentAccount, state.stored);
    }

    state.storedLoaded = true;
    // Values taken from the old name are written under the new one at the next save.
    state.dirty = takenOver;
    state.saveCollided = false;
}

namespace {

ReplaceResult writeStoredValues(const std::string& folder, AccountStore& state,
                                const std::string& path) {
    createFolder(folder);
    // Other instances on the same account may have seen higher peaks or alerted levels; the
    // file is read and replaced under one hold, so their saves cannot slip in between. A file
    // that another account's save took in the meantime is left to it.
    const ReplaceResult result =
        replaceFile(path, [&](const std::string* current) -> std::optional<std::string> {
            StoredValues merged = state.stored;
            StoredValues fromFile;
            if (current != nullptr && parseStoredValues(*current, fromFile)) {
                if (isOtherAccountsFile(folder, path, fromFile, merged.account)) {
                    return std::nullopt;
                }
                mergeStoredValues(merged, fromFile);
            }
            keepMerged(state.stored, merged);
            return serializeStoredValues(merged);
        }).result;
    state.dirty = result != ReplaceResult::Replaced;
    // A collision with another writer ends within a moment: the next call tries again.
    state.saveCollided = result == ReplaceResult::Busy;
    return result;
}

// Saves into the account's file; the account's own file is chosen again when another account
// took the usual one. Returns the outcome and the path it was written to.
ReplaceResult writeAccountFile(const std::string& folder, AccountStore& state, std::string& path) {
    path = stateFilePath(folder, state.currentAccount);
    ReplaceResult result = writeStoredValues(folder, state, path);
    if (result == ReplaceResult::Kept) {
        const std::string chosen = stateFilePath(folder, state.currentAccount);
        if (chosen != path) {
            path = chosen;
            result = writeStoredValues(folder, state, path);
        }
    }
    return result;
}

}  // namespace

void saveStoredValues(const StoreAccess& access, AccountStore& state) {
    if (!state.stored.initialised) {
        return;
    }
    std::string path;
    if (writeAccountFile(access.folder, state, path) == ReplaceResult::Replaced) {
        return;
    }
    if (state.lastProblem != kWriteProblem) {
        state.lastProblem = kWriteProblem;
        access.log(std::string(kStudyName) + " | could not write " + path);
    }
}

void retryCollidedSave(const StoreAccess& access, AccountStore& state) {
    if (state.stored.initialised) {
        std::string path;
        writeAccountFile(access.folder, state, path);
    }
}

void resetStoredValuesAndFile(const StoreAccess& access, AccountStore& state) {
    const int64_t resets = resetsSoFar(access.folder, state);
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;
    state.stored.resetCount = resets + 1;
    deleteFile(stateFilePath(access.folder, state.currentAccount));
    access.log(std::string(kStudyName) + " | " + state.currentAccount + " | stored values reset");
}

}  // namespace korvel::veskar
