// Session clock: trade days start at the session reset time of the session time zone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace korvel::veskar {

// Zone rule texts by the time-zone index of the session reset input; 0 and 28 are empty.
extern const std::array<const char*, 29> zoneRuleTable;

int64_t tradeDayOf(int64_t now, int32_t resetSeconds);
int64_t secondsToNextReset(int64_t now, int32_t resetSeconds);
// Year-month-day of the calendar day on which the trade day ends.
std::string tradeDateText(int64_t tradeDay, int32_t resetSeconds);

}  // namespace korvel::veskar
