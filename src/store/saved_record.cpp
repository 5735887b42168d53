/*
 * Reads and checks a record in a local first, so the caller's values change only on success.
 */
#include "store/saved_record.h"

#include <utility>

#include "platform/env.h"
#include "store/state_file.h"

namespace korvel::veskar {

bool readSavedRecord(const std::string& folder, const std::string& account, StoredValues& out) {
    std::string text;
    StoredValues saved;
    // The chosen path can still hold another account's record, so the name inside decides.
    if (!readWholeFile(stateFilePath(folder, account), text) || !parseStoredValues(text, saved) ||
        !saved.initialised || saved.account != account) {
        return false;
    }
    out = std::move(saved);
    return true;
}

}  // namespace korvel::veskar
