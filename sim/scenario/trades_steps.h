// The steps a trades block plays, made from its fills and bars while it plays.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scenario/scenario.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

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
