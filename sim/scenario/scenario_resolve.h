// A scenario checked against the study's registered inputs before anything is played.
#pragma once

#include "scenario/scenario.h"

namespace korvel::veskar::sim {

// Resolves every input value of the scenario against a registered chart and checks what only
// the whole scenario shows (CSV account columns need a chart with a trade account).
void resolveScenario(Scenario& scenario, const Chart& registered);

}  // namespace korvel::veskar::sim
