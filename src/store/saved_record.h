// The account's record as the charts on it last saved it, read at the few moments a chart must
// not act on its own values alone.
#pragma once

#include <string>
#include <vector>

#include "store/state_path.h"
#include "store/stored_values.h"

namespace korvel::veskar {

// Every group of it, the first first. False when the file is missing, cannot be read or parsed,
// or holds another account; nothing is logged, the caller goes on with its own values.
bool readSavedGroups(const StoreAccess& access, const std::string& account,
                     std::vector<StoredValues>& out);

}  // namespace korvel::veskar
