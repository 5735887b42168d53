// The host's list of time zones: the zone index a time-with-zone input holds, by name, with the
// rule text the study hands the host for that index. The study keeps its own rule texts; the
// tests check that both lists say the same for every index.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel::veskar::sim {

struct HostZone {
    const char* name;  // empty where the list has no zone (the first and the last entry)
    const char* rule;  // empty there too: the host's time is used as it is
};

extern const std::array<HostZone, 29> hostZones;

// Index of a zone name, or -1.
int32_t zoneIndexByName(std::string_view name);

}  // namespace korvel::veskar::sim
