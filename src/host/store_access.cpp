#include "host/store_access.h"

#include "settings/host_door.h"

namespace korvel::veskar {

StoreAccess storeAccessOf(HostDoor host) {
    return StoreAccess{stateFolderPath(host.dataFolder()), host.logSink(), kSystemFileNames};
}

void resetStoredValuesOnRequest(HostDoor host, AccountStore& state) {
    host.turnOff(kInputResetStored);
    resetStoredValuesAndFile(storeAccessOf(host), state);
}

}  // namespace korvel::veskar
