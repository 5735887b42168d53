/*
 * Joins the zone names below with the vocabulary's rule texts by index, and finds that index from
 * a name. Lookup is exact: a listed name is tried first, then an alias, which leads to a listed
 * name and through it to the index. When both fail, the edit-distance helpers rank the listed
 * zones by how close the written name comes to them or their aliases, and the result becomes part
 * of an error message. Since the index is what links a name to its rule, the order of the two
 * tables must stay the same.
 */
#include "host/zone_names.h"

#include <algorithm>
#include <cctype>

#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

// The host's names of its zones, by index; the rule texts of the same indexes are the study's.
constexpr std::array<const char*, zoneRuleTable.size()> kZoneNames = {
    "",
    "Pacific/Honolulu",
    "America/Anchorage",
    "America/Los_Angeles",
    "America/Phoenix",
    "America/Denver",
    "America/Chicago",
    "America/New_York",
    "America/Halifax",
    "UTC",
    "Europe/London",
    "Europe/Berlin",
    "Africa/Johannesburg",
    "Europe/Helsinki",
    "Asia/Riyadh",
    "Europe/Moscow",
    "Europe/Samara",
    "Asia/Dubai",
    "Asia/Karachi",
    "Asia/Kolkata",
    "Asia/Dhaka",
    "Asia/Jakarta",
    "Asia/Hong_Kong",
    "Asia/Tokyo",
    "Australia/Brisbane",
    "Australia/Sydney",
    "Pacific/Tarawa",
    "Pacific/Auckland",
    "",
};

}  // namespace

// Made at compile time: no other initialiser can see it half made.
constinit const std::array<HostZone, 29> hostZones = [] {
    // Both tables are read at the same index, so a new zone needs its entry at the same place in
    // each, and the size 29 changed here and in the header. An index past the end of either table
    // would stop compilation, as this runs in a constant expression.
    std::array<HostZone, 29> zones{};
    for (size_t i = 0; i < zones.size(); ++i) {
        zones[i] = HostZone{kZoneNames[i], zoneRuleTable[i]};
    }
    return zones;
}();

// Compares exactly, case included: "America/Chicago" gives 6, "america/chicago" gives -1.
int32_t zoneIndexByName(std::string_view name) {
    // Answered before the search, so that an empty name cannot match an entry that has no name.
    if (name.empty()) {
        return -1;
    }
    for (size_t i = 0; i < hostZones.size(); ++i) {
        if (name == hostZones[i].name) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace korvel::veskar::sim

namespace korvel::veskar::sim {

// The second name of each pair must be spelled exactly as in kZoneNames; otherwise the alias
// resolves to -1 and adds nothing to the suggestions. Unlike hostZones, this vector is filled by
// dynamic initialisation, so a static initialiser in another source file must not rely on it.
const std::vector<ZoneAlias> zoneAliases = {
    {"US/Hawaii", "Pacific/Honolulu"},
    {"HST", "Pacific/Honolulu"},
    {"US/Alaska", "America/Anchorage"},
    {"US/Pacific", "America/Los_Angeles"},
    {"PST8PDT", "America/Los_Angeles"},
    {"Canada/Pacific", "America/Los_Angeles"},
    {"America/Vancouver", "America/Los_Angeles"},
    {"US/Arizona", "America/Phoenix"},
    {"MST", "America/Phoenix"},
    {"US/Mountain", "America/Denver"},
    {"MST7MDT", "America/Denver"},
    {"Canada/Mountain", "America/Denver"},
    {"America/Edmonton", "America/Denver"},
    {"America/Boise", "America/Denver"},
    {"Navajo", "America/Denver"},
    {"US/Central", "America/Chicago"},
    {"CST6CDT", "America/Chicago"},
    {"Canada/Central", "America/Chicago"},
    {"America/Winnipeg", "America/Chicago"},
    {"America/Knox_IN", "America/Chicago"},
    {"US/Indiana-Starke", "America/Chicago"},
    {"US/Eastern", "America/New_York"},
    {"EST5EDT", "America/New_York"},
    {"Canada/Eastern", "America/New_York"},
    {"America/Toronto", "America/New_York"},
    {"America/Montreal", "America/New_York"},
    {"America/Detroit", "America/New_York"},
    {"US/Michigan", "America/New_York"},
    {"America/Nassau", "America/New_York"},
    {"Canada/Atlantic", "America/Halifax"},
    {"Etc/UTC", "UTC"},
    {"Etc/UCT", "UTC"},
    {"UCT", "UTC"},
    {"Etc/Universal", "UTC"},
    {"Universal", "UTC"},
    {"Etc/Zulu", "UTC"},
    {"Zulu", "UTC"},
    {"Etc/GMT", "UTC"},
    {"GMT", "UTC"},
    {"Etc/Greenwich", "UTC"},
    {"Greenwich", "UTC"},
    {"GB", "Europe/London"},
    {"GB-Eire", "Europe/London"},
    {"Europe/Belfast", "Europe/London"},
    {"Europe/Jersey", "Europe/London"},
    {"Europe/Guernsey", "Europe/London"},
    {"Europe/Isle_of_Man", "Europe/London"},
    {"CET", "Europe/Berlin"},
    {"MET", "Europe/Berlin"},
    {"Europe/Amsterdam", "Europe/Berlin"},
    {"Europe/Brussels", "Europe/Berlin"},
    {"Europe/Budapest", "Europe/Berlin"},
    {"Europe/Copenhagen", "Europe/Berlin"},
    {"Europe/Luxembourg", "Europe/Berlin"},
    {"Europe/Madrid", "Europe/Berlin"},
    {"Europe/Oslo", "Europe/Berlin"},
    {"Europe/Paris", "Europe/Berlin"},
    {"Europe/Prague", "Europe/Berlin"},
    {"Europe/Rome", "Europe/Berlin"},
    {"Europe/Stockholm", "Europe/Berlin"},
    {"Europe/Vienna", "Europe/Berlin"},
    {"Europe/Warsaw", "Europe/Berlin"},
    {"Europe/Zurich", "Europe/Berlin"},
    {"EET", "Europe/Helsinki"},
    {"Europe/Mariehamn", "Europe/Helsinki"},
    {"Europe/Athens", "Europe/Helsinki"},
    {"Europe/Bucharest", "Europe/Helsinki"},
    {"Europe/Riga", "Europe/Helsinki"},
    {"Europe/Sofia", "Europe/Helsinki"},
    {"Europe/Tallinn", "Europe/Helsinki"},
    {"Europe/Vilnius", "Europe/Helsinki"},
    {"Asia/Kuwait", "Asia/Riyadh"},
    {"W-SU", "Europe/Moscow"},
    {"Asia/Muscat", "Asia/Dubai"},
    {"Asia/Calcutta", "Asia/Kolkata"},
    {"Asia/Dacca", "Asia/Dhaka"},
    {"Hongkong", "Asia/Hong_Kong"},
    {"Japan", "Asia/Tokyo"},
    {"Australia/Queensland", "Australia/Brisbane"},
    {"Australia/NSW", "Australia/Sydney"},
    {"Australia/ACT", "Australia/Sydney"},
    {"Australia/Canberra", "Australia/Sydney"},
    {"Australia/Melbourne", "Australia/Sydney"},
    {"Australia/Victoria", "Australia/Sydney"},
    {"NZ", "Pacific/Auckland"},
    {"Antarctica/McMurdo", "Pacific/Auckland"},
};

// An alias is followed one step only, to a listed name and not to a further alias: "US/Central"
// leads to "America/Chicago" and so to 6.
int32_t zoneIndexByNameOrAlias(std::string_view name) {
    const int32_t index = zoneIndexByName(name);
    if (index >= 0) {
        return index;
    }
    for (const ZoneAlias& a : zoneAliases) {
        if (name == a.alias) {
            return zoneIndexByName(a.name);
        }
    }
    return -1;
}

namespace {

// Letters to insert, delete or change to turn a into b, case aside.
size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // The value of the previous pass, saved before it is overwritten, because the next
            // column needs it as its diagonal.
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The distance of a written name to a zone's name, either whole or by its city ("Chicago" is
// near "America/Chicago").
size_t nameDistance(std::string_view written, std::string_view zone) {
    const auto city = [](std::string_view n) {
        const size_t slash = n.rfind('/');
        return slash == std::string_view::npos ? n : n.substr(slash + 1);
    };
    return std::min({editDistance(written, zone), editDistance(written, city(zone)),
                     editDistance(city(written), city(zone))});
}

}  // namespace

std::vector<std::string> nearestZoneNames(std::string_view name, size_t count) {
    std::vector<std::pair<size_t, size_t>> ranked;  // distance, index
    for (size_t i = 0; i < hostZones.size(); ++i) {
        if (hostZones[i].name[0] == '\0') {
            continue;
        }
        size_t best = nameDistance(name, hostZones[i].name);
        for (const ZoneAlias& a : zoneAliases) {
            // Compares the characters, not the pointers, since equal names in the two tables need
            // not share an address.
            if (std::string_view(a.name) == hostZones[i].name) {
                best = std::min(best, nameDistance(name, a.alias));
            }
        }
        ranked.emplace_back(best, i);
    }
    // Stable, so zones at the same distance keep the order of the list and the message is the same
    // each time.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    // Gives fewer than count names when fewer zones are listed, and none for a count of 0.
    for (size_t i = 0; i < ranked.size() && i < count; ++i) {
        names.emplace_back(hostZones[ranked[i].second].name);
    }
    return names;
}

// Returns a fragment for a larger message, not a whole sentence, and does not check that the name
// is really unknown. "US/Estern" puts America/New_York first, one letter away through its alias
// "US/Eastern".
std::string unknownZoneText(std::string_view name) {
    std::string text = "not \"" + std::string(name) + "\" (the nearest listed names: ";
    const std::vector<std::string> names = nearestZoneNames(name);
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + names[i];
    }
    return text + ")";
}

}  // namespace korvel::veskar::sim
