// The session setting a trade day is counted under: the reset time and the zone it is read in.
#pragma once

#include <compare>
#include <cstdint>

#include "interface/study_interface.h"
#include "interface/vocabulary.h"

namespace korvel::veskar {

// Charts with different settings start their days at different moments: a day's start balance
// and alerted levels hold only for charts of the same setting. The defaults are the reset
// input's.
struct SessionSetting {
    TimeOfDay reset = kDefaultSessionReset;
    int32_t zone = kDefaultSessionZone;

    auto operator<=>(const SessionSetting&) const = default;
};

// The zone index of the session reset input; 0 for an input without one or outside the zones.
inline int32_t sessionZoneIndex(const InputValue& reset) {
    int32_t index = 0;
    if (reset.kind == kInputKindTimeWithZone || reset.kind == kInputKindDateTimeWithZone) {
        index = reset.timeZone;
    } else if (reset.kind == kInputKindTimeZoneIndex) {
        index = reset.intValue;
    }
    return static_cast<uint32_t>(index) < zoneRuleTable.size() ? index : 0;
}

}  // namespace korvel::veskar
