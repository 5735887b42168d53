#include "host/zone_names.h"

namespace korvel::veskar::sim {

const std::array<HostZone, 29> hostZones = {{
    {"", ""},
    {"Pacific/Honolulu", "HST-10"},
    {"America/Anchorage", "AKST-09AKDT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"America/Los_Angeles", "PST-08PDT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"America/Phoenix", "MST-07"},
    {"America/Denver", "MST-07MDT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"America/Chicago", "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"America/New_York", "EST-05EDT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"America/Halifax", "AST-04ADT+01,M3.2.0/02:00,M11.1.0/02:00"},
    {"UTC", "UTC+00"},
    {"Europe/London", "GMT+00BST+01,M3.5.0/01:00,M10.5.0/02:00"},
    {"Europe/Berlin", "CET+01CEST+01,M3.5.0/02:00,M10.5.0/03:00"},
    {"Africa/Johannesburg", "SAST+02"},
    {"Europe/Helsinki", "EET+02EEST+01,M3.5.0/03:00,M10.5.0/04:00"},
    {"Asia/Riyadh", "AST+03"},
    {"Europe/Moscow", "MSK+03"},
    {"Europe/Samara", "MSK+04"},
    {"Asia/Dubai", "GST+04"},
    {"Asia/Karachi", "PKT+05"},
    {"Asia/Kolkata", "IST+05:30"},
    {"Asia/Dhaka", "BDT+06"},
    {"Asia/Jakarta", "WIT+07"},
    {"Asia/Hong_Kong", "HKT+08"},
    {"Asia/Tokyo", "JST+09"},
    {"Australia/Brisbane", "AEST+10"},
    {"Australia/Sydney", "AEST+10AEDT+01,M10.1.0/02:00,M4.1.0/03:00"},
    {"Pacific/Tarawa", "UTC+12"},
    {"Pacific/Auckland", "NZST+12NZDT+01,M9.5.0/02:00,M4.1.0/03:00"},
    {"", ""},
}};

int32_t zoneIndexByName(std::string_view name) {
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
