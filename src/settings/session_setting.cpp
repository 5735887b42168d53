/*
 * Picks the zone index from whichever input field the kind says holds it, falling back to 0.
 */
#include "settings/session_setting.h"

#include "interface/study_interface.h"
#include "settings/zone_rules.h"

namespace korvel::veskar {

int32_t sessionZoneIndex(const InputValue& reset) {
    int32_t index = 0;
    if (reset.kind == kInputKindTimeWithZone || reset.kind == kInputKindDateTimeWithZone) {
        index = reset.timeZone;
    } else if (reset.kind == kInputKindTimeZoneIndex) {
        index = reset.intValue;
    }
    // A negative index becomes a huge unsigned number, so one comparison rejects both ends.
    return static_cast<uint32_t>(index) < zoneRuleTable.size() ? index : 0;
}

}  // namespace korvel::veskar
