#include "host/zone_names.h"

namespace korvel::veskar::sim {

const std::array<const char*, 29> hostZoneNames = {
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

int32_t zoneIndexByName(std::string_view name) {
    if (name.empty()) {
        return -1;
    }
    for (size_t i = 0; i < hostZoneNames.size(); ++i) {
        if (name == hostZoneNames[i]) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace korvel::veskar::sim
