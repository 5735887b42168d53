// The least a study of this shape can do: the host traffic of one call and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/study_interface.h"

namespace korvel::veskar::bench {

// Reads the 27 inputs, the account data, the chart position and the current time (converted
// into the session zone) and writes the newest bar of outputs 0 to 2. Registers like the real
// study so that the host offers it the same inputs.
void bareStudy(StudyInterface* sc);
const char* bareStudyName();
int32_t bareStudyVersion();

// The size of the file the saving bare study writes: the study's state file on the replay's
// day (one account, one chart, every key of the first format), so both write as many bytes.
inline constexpr size_t kBareSavedBytes = 232;

// The bare study that also saves as the study saves: when the balance has moved, at most once
// per 5 seconds of the day's clock (at once when that clock went back), and at its last call,
// a file of kBareSavedBytes written next to the state file, flushed and renamed over it by the
// study's own replaceFile. Nothing else: no merge, no record, no parse.
void bareSavingStudy(StudyInterface* sc);
const char* bareSavingStudyName();

}  // namespace korvel::veskar::bench
