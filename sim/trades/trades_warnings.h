// What a trades run finds doubtful in its tables.
#pragma once

#include <string>
#include <vector>

#include "trades/trades.h"

namespace korvel::veskar::sim {

// What the tables cannot tell for sure, one line each with file (as the scenario names it),
// line and what was found: what the block's names meant, contract figures unlike the symbol's,
// prices off the tick grid, a wall-clock time the zone passes twice, a fill price outside its
// bar by more than a tick, fills on a trade day without bars, a position still open after the
// last bar.
std::vector<std::string> tradesWarnings(const TradesSetup& setup, const TradesTables& tables,
                                        const SessionReset& reset);

}  // namespace korvel::veskar::sim
