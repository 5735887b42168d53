// The host's list of time zones: the zone index a time-with-zone input holds, by name, with the
// rule text the study hands the host for that index (the study's own, from the vocabulary).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::veskar::sim {

struct HostZone {
    const char* name;  // empty where the list has no zone (the first and the last entry)
    const char* rule;  // empty there too: the host's time is used as it is
};

extern const std::array<HostZone, 29> hostZones;

// Index of a zone name, or -1.
int32_t zoneIndexByName(std::string_view name);

// Another name of a listed zone's clock: an old name (US/Eastern, GB), a POSIX one (EST5EDT) or
// a city whose clock has gone with the listed zone's for decades (Europe/Paris).
struct ZoneAlias {
    const char* alias;
    const char* name;  // the listed zone
};
extern const std::vector<ZoneAlias> zoneAliases;

// Index of a listed zone's name or of one of its aliases (exact, as written), or -1.
int32_t zoneIndexByNameOrAlias(std::string_view name);

// The listed names nearest to a name that is none of them, by the fewest letters to change
// (case aside) in the name or in one of its aliases; at most count, nearest first.
std::vector<std::string> nearestZoneNames(std::string_view name, size_t count = 3);
// What an error says of such a name: the name and the nearest listed names,
// `not "US/Estern" (the nearest listed names: America/New_York, ...)`.
std::string unknownZoneText(std::string_view name);

}  // namespace korvel::veskar::sim
