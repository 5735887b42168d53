// Where the per-account state file lives, and its load, save and reset.
#include "store/state_file.h"

#include <cstdint>

#include "format/log_line.h"
#include "interface/study_interface.h"
#include "platform/env.h"
#include "settings/registration.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

constexpr size_t kStemMaxKept = 80;
constexpr const char* kWriteProblem = "write";

bool keptInStem(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_';
}

uint32_t fnv1a(const std::string& text) {
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    return hash;
}

void logLine(StudyInterface& sc, const std::string& text) {
    if (sc.addMessageLogLine != nullptr) {
        sc.addMessageLogLine(&sc, text.c_str(), 0);
    }
}

}  // namespace

std::string accountFileStem(const std::string& account) {
    std::string stem;
    stem.reserve(account.size());
    for (const char c : account) {
        stem.push_back(keptInStem(static_cast<unsigned char>(c)) ? c : '_');
    }
    if (stem.size() > kStemMaxKept) {
        stem.resize(kStemMaxKept);
    }
    if (stem != account) {
        static constexpr char kHex[] = "0123456789abcdef";
        const uint32_t hash = fnv1a(account);
        stem.push_back('-');
        for (int shift = 28; shift >= 0; shift -= 4) {
            stem.push_back(kHex[(hash >> shift) & 0xFu]);
        }
    }
    return stem;
}

std::string stateFolderPath(StudyInterface& sc) {
    const char* hostFolder = sc.dataFolderPath != nullptr ? sc.dataFolderPath(&sc) : nullptr;
    std::string folder = hostFolder != nullptr ? hostFolder : "";
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder.push_back(pathSeparator());
    }
    folder += kStateFolderName;
    return folder;
}

std::string stateFilePath(StudyInterface& sc, const std::string& account) {
    std::string path = stateFolderPath(sc);
    path.push_back(pathSeparator());
    path += accountFileStem(account);
    path += ".state";
    return path;
}

void loadStoredValues(StudyInterface& sc, AccountStore& state) {
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;

    std::string text;
    if (readWholeFile(stateFilePath(sc, state.currentAccount), text)) {
        StoredValues fromFile;
        // Two accounts can share a stem; a file written for the other one is not ours.
        if (parseStoredValues(text, fromFile) && fromFile.account == state.currentAccount) {
            state.stored = fromFile;
        } else {
            logLine(sc, std::string(kStudyName) + " | " + state.currentAccount +
                            " | stored values could not be read, starting fresh");
        }
    }

    state.storedLoaded = true;
    state.dirty = false;
}

void saveStoredValues(StudyInterface& sc, AccountStore& state) {
    if (!state.stored.initialised) {
        return;
    }
    createFolder(stateFolderPath(sc));
    const std::string path = stateFilePath(sc, state.currentAccount);

    // Other instances on the same account may have seen higher peaks or alerted levels; the
    // file is read and replaced under one hold, so their saves cannot slip in between.
    const bool written = replaceFile(path, [&state](const std::string* current) {
        StoredValues fromFile;
        if (current != nullptr && parseStoredValues(*current, fromFile)) {
            mergeStoredValues(state.stored, fromFile);
        }
        return serializeStoredValues(state.stored);
    });
    if (written) {
        state.dirty = false;
        return;
    }
    state.dirty = true;
    if (state.lastProblem != kWriteProblem) {
        state.lastProblem = kWriteProblem;
        logLine(sc, std::string(kStudyName) + " | could not write " + path);
    }
}

void resetStoredValuesAndFile(StudyInterface& sc, AccountStore& state) {
    if (sc.setInputInt != nullptr) {
        sc.setInputInt(&sc, kInputResetStored, 0);
    }
    resetStoredValues(state.stored);
    state.stored.account = state.currentAccount;
    deleteFile(stateFilePath(sc, state.currentAccount));
    logLine(sc, std::string(kStudyName) + " | " + state.currentAccount + " | stored values reset");
}

}  // namespace korvel::veskar
