// Session clock: trade days start at the session reset time of the session time zone.
#pragma once

#include <cstdint>
#include <string>

#include "interface/civil_time.h"
#include "interface/vocabulary.h"

namespace korvel::veskar {

// The trade days themselves are the vocabulary's (tradeDayOf, tradeDayStart, secondsToNextReset,
// tradeDateOf): counted on the wall clock of the session zone, which may skip or repeat an hour
// before the reset. The host's clock counts the real time left (firstMomentReading).

// The wall clock of the session zone at a moment of the host's clock, as the host converts it.
struct ZoneClock {
    SessionSeconds (*read)(void* context, UnixSeconds moment) = nullptr;
    void* context = nullptr;  // owned by whoever filled it

    SessionSeconds at(UnixSeconds moment) const { return read(context, moment); }
};

// The first moment of the host's clock after now, whose wall clock reads nowWall, at which the
// zone's wall clock reads wall or later: where the zone skips wall (the hour daylight saving
// time leaves out), the moment its clock jumps past it; where it passes wall twice, the first
// time. The zone may change its offset once between now and then (zones change it twice a
// year); a moment is asked of the clock once when it keeps its offset, twice on a day it
// changes it, and some twelve times more when wall is skipped.
UnixSeconds firstMomentReading(SessionSeconds wall, UnixSeconds now, SessionSeconds nowWall,
                               const ZoneClock& clock);
// The trade day of now for a chart on currentDay: the day before it only when now is not in
// the hour before the reset, which the wall clock passes twice when daylight saving ends, or
// the clock went back by more than that hour since latestNow, the latest clock this chart
// evaluated at (nullptr before its first evaluation).
int64_t tradeDayKeptThroughRepeat(SessionSeconds now, TimeOfDay reset, int64_t currentDay,
                                  const SessionSeconds* latestNow);
// Year-month-day of the calendar day on which the trade day ends (tradeDateOf).
std::string tradeDateText(int64_t tradeDay, TimeOfDay reset);

}  // namespace korvel::veskar
