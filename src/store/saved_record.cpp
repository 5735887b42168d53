/*
 * Reads and parses an account's state file into local groups, handing them over only when the
 * first group's account matches, so a failed read leaves the caller's vector unchanged.
 */
#include "store/saved_record.h"

#include <utility>

#include "platform/env.h"
#include "store/state_path.h"

namespace korvel::veskar {

bool readSavedGroups(const StoreAccess& access, const std::string& account,
                     std::vector<StoredValues>& out) {
    std::string text;
    std::vector<StoredValues> groups;
    if (!access.env->readWholeFile(stateFilePath(access, account), text) ||
        !parseStoredGroups(text, groups) || groups.front().account != account) {
        return false;
    }
    out = std::move(groups);
    return true;
}

}  // namespace korvel::veskar
