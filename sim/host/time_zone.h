// Zone conversion on a text the caller does not own as a std::string.
#pragma once

#include <string_view>

#include "host/host.h"

namespace korvel::veskar::sim {

// As convertToTimeZone.
HostDateTime convertToLocalTime(HostDateTime utc, std::string_view zoneRule);

}  // namespace korvel::veskar::sim
