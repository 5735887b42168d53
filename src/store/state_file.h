// The per-account state file under the host's data folder.
#pragma once

#include <string>

#include "store/stored_values.h"

struct StudyInterface;

namespace korvel::veskar {

// One chart's hold on an account's stored values: what the state file functions read and
// write. The per-instance state is one of these.
struct AccountStore {
    std::string currentAccount;
    bool storedLoaded = false;
    StoredValues stored;
    bool dirty = false;         // changed since the last save that succeeded
    bool saveCollided = false;  // the last save met another writer: tried again next call
    std::string lastProblem;    // the last problem logged, so each is logged once
};

inline constexpr const char* kStateFolderName = "KorvelVeskar";

std::string accountFileStem(const std::string& account);
// CON, PRN, AUX, NUL, COM0-COM9 and LPT0-LPT9 in any letter case: Windows opens the device
// whatever extension follows.
bool isWindowsDeviceName(const std::string& stem);
std::string stateFolderPath(StudyInterface& sc);
std::string stateFilePath(StudyInterface& sc, const std::string& account);

void loadStoredValues(StudyInterface& sc, AccountStore& state);
void saveStoredValues(StudyInterface& sc, AccountStore& state);
// A save that collided with another writer, tried again without a second report: the failure
// was already logged by the save that met it.
void retryCollidedSave(StudyInterface& sc, AccountStore& state);
void resetStoredValuesAndFile(StudyInterface& sc, AccountStore& state);

}  // namespace korvel::veskar
