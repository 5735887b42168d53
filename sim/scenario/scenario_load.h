// Reading a scenario file into a Scenario; every structural check happens here.
#pragma once

#include <string>

#include "scenario/scenario.h"

namespace korvel::veskar::sim {

// Throws ScenarioError on the first bad field. Input values are checked against their kinds
// later, by resolveScenarioInputs, once the study has registered them.
Scenario loadScenario(const std::string& fileName);

}  // namespace korvel::veskar::sim
