// Session clock: trade days start at the session reset time of the session time zone.
#pragma once

#include <cstdint>
#include <string>

#include "settings/zone_rules.h"

namespace korvel::veskar {

int64_t tradeDayOf(int64_t now, int32_t resetSeconds);
int64_t secondsToNextReset(int64_t now, int32_t resetSeconds);
// Year-month-day of the calendar day on which the trade day ends.
std::string tradeDateText(int64_t tradeDay, int32_t resetSeconds);

}  // namespace korvel::veskar
