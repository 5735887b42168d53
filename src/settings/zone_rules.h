// The time zones of the session reset input, as the zone rule texts the host converts with.
#pragma once

#include <array>

namespace korvel::veskar {

// Zone rule texts by the time-zone index of the session reset input; 0 and 28 are empty.
extern const std::array<const char*, 29> zoneRuleTable;

}  // namespace korvel::veskar
