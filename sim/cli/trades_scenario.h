// The "trades" block of a scenario: one chart on the account, a step per price point.
#pragma once

#include <nlohmann/json.hpp>

#include "cli/json_fields.h"
#include "cli/scenario.h"
#include "host/host.h"

namespace korvel::veskar::sim {

// Reads the block and its tables, and fills the scenario's chart, account and its one Trades
// step. Throws ScenarioError on the first bad field or row.
void loadTrades(const nlohmann::json& value, const JsonPlace& place, Scenario& scenario);

// What the tables cannot tell for sure, one line each with file (as the scenario names it),
// line and what was found: a
// fill price outside its bar by more than a tick, fills on a trade day without bars, a position
// still open after the last bar.
std::vector<std::string> tradesWarnings(const TradesSetup& setup, const TradesTables& tables,
                                        const SessionReset& reset);

// The steps of the fills and bars, one at a time: at each point the clock, the chart price,
// the position and the account's cash and open profit or loss are set, and the chart is
// called twice.
class TradesSteps {
  public:
    TradesSteps(const TradesSetup& setup, const TradesTables& tables,
                std::optional<SessionReset> reset);
    bool next(Step& step);
    int64_t total() const { return feed_.total(); }

  private:
    const TradesSetup& setup_;
    const TradesTables& tables_;
    PointFeed feed_;
    std::vector<Book> books_;  // by instrument
    std::vector<double> prices_;
};

}  // namespace korvel::veskar::sim
