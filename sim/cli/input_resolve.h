// Checks scenario input values against the inputs the study registered.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/input_assignment.h"
#include "cli/json_fields.h"
#include "cli/scenario.h"

namespace korvel::veskar::sim {

// The input number of a key ("4" or an exact label); throws ScenarioError when none matches.
int32_t findInput(const Chart& chart, const std::string& key, const JsonPlace& place);
InputAssignment resolveInput(const Chart& chart, const std::string& key,
                             const nlohmann::json& value, const JsonPlace& place);

// Resolves every input value of the scenario against a registered chart and checks what only
// the whole scenario shows (CSV account columns need a chart with a trade account).
void resolveScenario(Scenario& scenario, const Chart& registered);

}  // namespace korvel::veskar::sim
