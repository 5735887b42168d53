// The per-account state file: its load, save and reset (where it lives: state_path.h).
#pragma once

#include <cstdint>
#include <string>

#include "store/state_path.h"
#include "store/stored_values.h"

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
    // The file as this chart last read or wrote it: a file found otherwise at a save was written
    // by another chart, and from then on the file is written as a shared one.
    uint64_t knownText = 0;
    bool sharedFile = false;
};

// A periodic save is due 5 seconds after the last attempt, or at once when the session clock
// went back (the end of daylight time would otherwise hold saves back for an hour).
bool periodicSaveDue(double now, double lastSaveAttempt);

void loadStoredValues(const StoreAccess& access, AccountStore& state);
void saveStoredValues(const StoreAccess& access, AccountStore& state);
// A save that collided with another writer, tried again without a second report: the failure
// was already logged by the save that met it.
void retryCollidedSave(const StoreAccess& access, AccountStore& state);
// Starts the account over: stored values back to their defaults, the file removed, the reset
// counted so that other charts' older records give way.
void resetStoredValuesAndFile(const StoreAccess& access, AccountStore& state);

}  // namespace korvel::veskar
