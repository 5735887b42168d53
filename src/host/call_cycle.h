// One call of the study function, in the fixed order of its steps.
#pragma once

#include "interface/study_interface.h"

namespace korvel::veskar {

void runStudy(StudyInterface& sc);

// A periodic save is due 5 seconds after the last attempt, or at once when the session clock
// went back (the end of daylight time would otherwise hold saves back for an hour).
bool periodicSaveDue(double now, double lastSaveAttempt);

}  // namespace korvel::veskar
