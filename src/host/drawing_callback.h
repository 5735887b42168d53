// The drawing callback whose address the study gives the host on every normal call.
#pragma once

#include "interface/study_interface.h"

namespace korvel::veskar {

// Draws the panel the last call published; nothing when the instance key does not match.
void drawingCallback(void* window, void* deviceContext, StudyInterface* sc);

}  // namespace korvel::veskar
