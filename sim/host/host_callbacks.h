// The host's side of the StudyInterface operations.
#pragma once

#include "host/host.h"

namespace korvel::veskar::sim {

// Sets every operation of a chart's record; the operations reach the Chart through hostContext.
void installHostCallbacks(StudyInterface& sc);

}  // namespace korvel::veskar::sim
