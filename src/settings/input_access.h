// Reading study inputs by number through the host.
#pragma once

#include <cstdint>

#include "interface/study_interface.h"

namespace korvel::veskar {

// The record is zero-filled before the call, so a host without getInput, or one that writes
// nothing for this index, gives zero values instead of indeterminate ones.
inline InputValue readInput(StudyInterface& sc, int32_t index) {
    InputValue value{};
    if (sc.getInput != nullptr) {
        sc.getInput(&sc, index, &value);
    }
    return value;
}

inline int32_t inputInt(StudyInterface& sc, int32_t index) {
    return readInput(sc, index).intValue;
}

inline bool inputYes(StudyInterface& sc, int32_t index) {
    return readInput(sc, index).intValue != 0;
}

}  // namespace korvel::veskar
