// Session clock: trade days start at the session reset time of the session time zone.
#pragma once

#include <cstdint>
#include <string>

#include "interface/civil_time.h"
#include "settings/zone_rules.h"

namespace korvel::veskar {

int64_t tradeDayOf(SessionSeconds now, int32_t resetSeconds);
int64_t secondsToNextReset(SessionSeconds now, int32_t resetSeconds);
// The trade day of now for a chart on currentDay: the day before it only when now is not in
// the hour before the reset, which the wall clock passes twice when daylight saving ends, or
// the clock went back by more than that hour since latestNow, the latest clock this chart
// evaluated at (nullptr before its first evaluation).
int64_t tradeDayKeptThroughRepeat(SessionSeconds now, int32_t resetSeconds, int64_t currentDay,
                                  const SessionSeconds* latestNow);
// Year-month-day of the calendar day on which the trade day ends.
std::string tradeDateText(int64_t tradeDay, int32_t resetSeconds);

}  // namespace korvel::veskar
