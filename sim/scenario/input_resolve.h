// Checks scenario input values against the inputs the study registered.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "scenario/input_assignment.h"
#include "scenario/json_fields.h"

namespace korvel::veskar::sim {

// The input number of a key ("4" or an exact label); throws ScenarioError when none matches.
int32_t findInput(const Chart& chart, const std::string& key, const JsonPlace& place);
InputAssignment resolveInput(const Chart& chart, const std::string& key,
                             const nlohmann::json& value, const JsonPlace& place);

}  // namespace korvel::veskar::sim
