// ISO 8601 texts of host date-times written into a caller's buffer.
#pragma once

#include <cstddef>

#include "host/host.h"

namespace korvel::veskar::sim {

// Room writeIsoDateTime needs, terminating zero included.
inline constexpr size_t kIsoDateTimeCapacity = 48;

// Writes the text formatIsoDateTime returns into out and returns its end; no terminating zero
// unless the year falls outside 0..9999.
char* writeIsoDateTime(char* out, HostDateTime dateTime);

}  // namespace korvel::veskar::sim
