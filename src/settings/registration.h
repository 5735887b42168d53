// What a registration call tells the host: name, description, outputs and inputs. Their numbers,
// labels and names are the vocabulary's (interface/vocabulary.h).
#pragma once

#include <cstdint>

#include "interface/vocabulary.h"
#include "settings/host_door.h"

namespace korvel::veskar {

// The most trading days inputs 28 and 30 take.
inline constexpr int32_t kMostTradingDays = 1000;

void registerStudy(HostDoor host);

}  // namespace korvel::veskar
