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
// called twice. With copied accounts a point is a step per chart, the overview's first: its
// step sets every account, which it watches.
class TradesSteps {
  public:
    TradesSteps(const TradesSetup& setup, const TradesTables& tables,
                std::optional<SessionReset> reset);
    bool next(Step& step);
    // Steps in all (resets included), counted once.
    int64_t total() const { return feed_.total() * static_cast<int64_t>(accounts_.size()); }

  private:
    // Moves every account's books to the next point; false at the end.
    bool advance();
    const TradesSetup& setup_;
    const TradesTables& tables_;
    PointFeed feed_;
    std::vector<CopiedAccount> accounts_;   // by chart
    std::vector<std::vector<Book>> books_;  // by chart, then instrument
    std::vector<double> prices_;
    // The point played and, by chart, its account's cash and open profit or loss there.
    PricePoint point_;
    std::vector<double> cash_;
    std::vector<double> open_;
    size_t nextChart_ = 0;  // the chart of the point's next step; accounts_.size(): none left
};

}  // namespace korvel::veskar::sim
