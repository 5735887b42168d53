#include "store/saved_record.h"

#include <utility>

#include "platform/env.h"
#include "store/state_file.h"

namespace korvel::veskar {

bool readSavedGroups(const std::string& folder, const std::string& account,
                     std::vector<StoredValues>& out) {
    std::string text;
    std::vector<StoredValues> groups;
    if (!readWholeFile(stateFilePath(folder, account), text) || !parseStoredGroups(text, groups) ||
        groups.front().account != account) {
        return false;
    }
    out = std::move(groups);
    return true;
}

bool readSavedRecord(const std::string& folder, const std::string& account, StoredValues& out) {
    std::vector<StoredValues> groups;
    if (!readSavedGroups(folder, account, groups) || !groups.front().initialised) {
        return false;
    }
    out = std::move(groups.front());
    return true;
}

}  // namespace korvel::veskar
