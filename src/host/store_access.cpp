#include "host/store_access.h"

#include "settings/host_door.h"

namespace korvel::veskar {

StoreAccess storeAccessOf(StudyInterface& sc) {
    const HostDoor door{sc};
    return StoreAccess{stateFolderPath(door.dataFolder()), door.logSink(), kSystemFileNames};
}

void resetStoredValuesOnRequest(StudyInterface& sc, AccountStore& state) {
    HostDoor{sc}.turnOff(kInputResetStored);
    resetStoredValuesAndFile(storeAccessOf(sc), state);
}

}  // namespace korvel::veskar
