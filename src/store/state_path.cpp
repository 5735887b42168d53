// Where an account's state file lives.
#include "store/state_path.h"

#include <cstddef>
#include <cstdint>

#include "platform/env.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

constexpr size_t kStemMaxKept = 80;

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

}  // namespace

uint64_t fileTextHash(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3u;
    }
    return hash;
}

std::string stateFilePathBeforeCaseRule(const std::string& folder, const std::string& account) {
    const std::string oldStem = stemBeforeCaseRule(account);
    // COM0 and LPT0 were plain names before and no port answers to them; the others could hang.
    if (oldStem == accountFileStem(account) || isDeviceName(oldStem, '1')) {
        return std::string();
    }
    return statePathWithStem(folder, oldStem);
}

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
    appendHex(stem, fileTextHash(account), 16);
    return statePathWithStem(folder, stem);
}

char foldedLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Two paths of the state folder that name one file. Both start with the same folder, and a
// stem holds ASCII bytes only, so folding ASCII letters is what the file system does to them.
bool namesOneFile(const std::string& a, const std::string& b, FileNames names) {
    if (names == FileNames::CaseSensitive || a.size() != b.size()) {
        return a == b;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldedLetter(a[i]) != foldedLetter(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

// A record of another account that this file name is that account's own name for: one whose
// name shares the stem and hash, or (without letter case) one whose file name differs from it
// in letter case only. Anything else there (a copied file, a damaged account name) is unusable
// and is replaced.
bool isOtherAccountsFile(const std::string& folder, const std::string& path,
                         const StoredValues& held, const std::string& account, FileNames names) {
    return held.account != account &&
           (namesOneFile(stateFilePathOf(folder, held.account), path, names) ||
            namesOneFile(secondStatePath(folder, held.account), path, names));
}

namespace {

// 1: the file holds this account's values, -1: another account's own file, 0: neither.
int holderOf(const StoreAccess& access, const std::string& path, const std::string& account) {
    std::string text;
    StoredValues held;
    if (!access.env->readWholeFile(path, text) || !parseStoredValues(text, held)) {
        return 0;
    }
    if (held.account == account) {
        return 1;
    }
    return isOtherAccountsFile(access.folder, path, held, account, access.names) ? -1 : 0;
}

}  // namespace

std::string stateFilePath(const StoreAccess& access, const std::string& account) {
    const std::string usual = stateFilePathOf(access.folder, account);
    const int usualHolder = holderOf(access, usual, account);
    if (usualHolder == 1) {
        return usual;
    }
    const std::string second = secondStatePath(access.folder, account);
    if (usualHolder == -1 || holderOf(access, second, account) == 1) {
        return second;
    }
    return usual;
}

std::string stateFilePath(const std::string& folder, const std::string& account, FileNames names) {
    return stateFilePath(StoreAccess{folder, LogSink{}, names}, account);
}

}  // namespace korvel::veskar
