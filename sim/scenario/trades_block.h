// The "trades" block of a scenario: one chart on the account, a step per price point.
#pragma once

#include <nlohmann/json.hpp>

#include "scenario/json_fields.h"
#include "scenario/scenario.h"

namespace korvel::veskar::sim {

// Reads the block and its tables, and fills the scenario's chart, account and its one Trades
// step. Throws ScenarioError on the first bad field or row.
void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario);

}  // namespace korvel::veskar::sim
