// The short account of each chart printed at the end of a replay.
#pragma once

#include <ostream>
#include <vector>

#include "play/player.h"

namespace korvel::veskar::sim {

void printSummary(std::ostream& out, const std::vector<ChartSummary>& charts);

}  // namespace korvel::veskar::sim
