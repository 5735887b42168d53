// Every persistent slot of the host the study uses, per instance.
#pragma once

#include <cstdint>

namespace korvel::veskar {

enum PersistentSlot : int32_t {
    kNoSlot = 0,            // none: a rule without a line
    kStatePointerSlot = 1,  // pointer: the instance's state
    kDailyLineSlot = 2,     // whole number: the "Daily limit" line's drawing number, 0 for none
    kFloorLineSlot = 3,     // whole number: the "Drawdown floor" line's drawing number
    kInstanceKeySlot = 4,   // whole number: the key of the load that set the state pointer
};

}  // namespace korvel::veskar
