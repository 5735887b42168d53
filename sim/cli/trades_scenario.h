// The "trades" block of a scenario: one chart on the account, a step per price point.
#pragma once

#include <nlohmann/json.hpp>

#include "cli/json_fields.h"
#include "cli/scenario.h"

namespace korvel::veskar::sim {

// Reads the block, its fills and bars, and fills the scenario's chart, account and steps.
// Throws ScenarioError on the first bad field or row.
void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario);

// The steps of the fills and bars: at each point the clock, the chart price, the position and
// the account's cash and open profit or loss are set, and the chart is called twice.
std::vector<Step> tradesSteps(const TradesSetup& setup, const std::vector<Fill>& fills,
                              const std::vector<Bar>& bars);

}  // namespace korvel::veskar::sim
