// The account's record as the charts on it last saved it, read at the few moments a chart must
// not act on its own values alone.
#pragma once

#include <string>
#include <vector>

#include "store/stored_values.h"

namespace korvel::veskar {

// False when the file is missing, cannot be read or parsed, or holds no set-up values of this
// account; nothing is logged, the caller goes on with its own values.
bool readSavedRecord(const std::string& folder, const std::string& account, StoredValues& out);
// Every group of it, the first first; false as above.
bool readSavedGroups(const std::string& folder, const std::string& account,
                     std::vector<StoredValues>& out);

}  // namespace korvel::veskar
