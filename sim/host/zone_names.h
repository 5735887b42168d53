// The host's list of time zones: the zone index a time-with-zone input holds, by name. The
// study hands the host a rule text for each index (its zone rule table); the names are what
// the host shows for the same indexes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel::veskar::sim {

// Empty where the list has no zone (the first and the last entry).
extern const std::array<const char*, 29> hostZoneNames;

// Index of a zone name, or -1.
int32_t zoneIndexByName(std::string_view name);

}  // namespace korvel::veskar::sim
