// The store's view of this instance's host: the state folder and the Message Log.
#pragma once

#include <string>

#include "rules/account_day.h"
#include "settings/host_door.h"
#include "store/state_file.h"

namespace korvel::veskar {

// Made when the store is used (a load, save or reset), not on every call.
StoreAccess storeAccessOf(HostDoor host);

// An account's file as the engine reads it at a roll-over or a new level (SavedRecordSource),
// through this instance's store access; the source is valid while this is.
struct SavedRecordOfAccount {
    HostDoor host;
    const std::string* account;

    SavedRecordSource source();
};

// Saves an account's values that an evaluation changed: at once when it asks, else 5 seconds after
// the last attempt; a save that met another writer is tried again at the next call.
void saveWhenDue(HostDoor host, AccountStore& store, double& lastSaveAttempt, bool changed,
                 bool saveNow, double now);

// "Reset stored values" carried out: the input back to No first, so that a failure below never
// resets again at every call, then the account's values and file.
void resetStoredValuesOnRequest(HostDoor host, AccountStore& state);

}  // namespace korvel::veskar
