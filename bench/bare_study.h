// The least a study of this shape can do: the host traffic of one call and nothing else.
#pragma once

#include <cstdint>

#include "interface/study_interface.h"

namespace korvel::veskar::bench {

// Reads the 27 inputs, the account data, the chart position and the current time (converted
// into the session zone) and writes the newest bar of outputs 0 to 2. Registers like the real
// study so that the host offers it the same inputs.
void bareStudy(StudyInterface* sc);
const char* bareStudyName();
int32_t bareStudyVersion();

}  // namespace korvel::veskar::bench
