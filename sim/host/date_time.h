// ISO 8601 texts of host date-times written into a caller's buffer.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace korvel::veskar::sim {

// Room writeIsoDateTime needs, terminating zero included.
inline constexpr size_t kIsoDateTimeCapacity = 48;

// 9999-12-31T23:59:59.999999Z, the latest time a date-time text can write; the clock never
// runs past it, which also keeps it far from the end of its 64 bits.
inline constexpr HostDateTime kLatestHostDateTime = 2958466LL * 86400 * 1000000 - 1;

// Moves clock on by calls x advanceMicros (neither negative); false, with clock unchanged, when
// that would pass kLatestHostDateTime.
bool advanceClock(HostDateTime& clock, int64_t advanceMicros, int64_t calls);

// Writes the text formatIsoDateTime returns into out and returns its end; no terminating zero
// unless the year falls outside 0..9999.
char* writeIsoDateTime(char* out, HostDateTime dateTime);

}  // namespace korvel::veskar::sim
