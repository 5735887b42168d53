// One call of the study function, in the fixed order of its steps.
#pragma once

#include "interface/study_interface.h"

namespace korvel::veskar {

void runStudy(StudyInterface& sc);

}  // namespace korvel::veskar
