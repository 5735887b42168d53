/*
 * Connects an instance's host to the state store: it supplies the folder and log, decides when
 * changed values are written, and lets the engine read an account's saved record back through a
 * callback.
 */
#include "host/store_access.h"

#include <vector>

#include "settings/host_door.h"
#include "store/saved_record.h"

namespace korvel::veskar {

StoreAccess storeAccessOf(HostDoor host) {
    return StoreAccess{stateFolderPath(host.dataFolder()), host.logSink(), kSystemFileNames};
}

void saveWhenDue(HostDoor host, AccountStore& store, double& lastSaveAttempt, bool changed,
                 bool saveNow, double now) {
    // The flag is only ever raised here, so a change from an earlier call stays due even when this
    // call changed nothing.
    if (changed) {
        store.dirty = true;
    }
    if (store.dirty && (saveNow || periodicSaveDue(now, lastSaveAttempt))) {
        saveStoredValues(storeAccessOf(host), store);
        // Recorded without looking at how the save went, so the period counts from the attempt,
        // not from a success.
        lastSaveAttempt = now;
    } else if (store.dirty && store.saveCollided) {
        // Never waits: the other writer holds the file for a moment only.
        retryCollidedSave(storeAccessOf(host), store);
    }
}

namespace {

bool readSavedRecordOf(void* context, std::vector<StoredValues>& out) {
    const auto* of = static_cast<const SavedRecordOfAccount*>(context);
    return readSavedGroups(storeAccessOf(of->host), *of->account, out);
}

}  // namespace

SavedRecordSource SavedRecordOfAccount::source() {
    return SavedRecordSource{&readSavedRecordOf, this};
}

void resetStoredValuesOnRequest(HostDoor host, AccountStore& state) {
    host.turnOff(kInputResetStored);
    resetStoredValuesAndFile(storeAccessOf(host), state);
}

}  // namespace korvel::veskar
