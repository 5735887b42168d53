// The picture of one trade day of a trades run: equity and balance over the session, the
// daily-limit level, the drawdown floor and the alerts, in the panel's dark theme.
#pragma once

#include <cstdint>
#include <filesystem>

#include "cli/day_report.h"
#include "cli/trades.h"
#include "host/host.h"

namespace korvel::veskar::sim {

// Writes day-YYYY-MM-DD.png for every reported day into dir; the number written (0 when this
// build draws no pictures).
int32_t writeDayPictures(const std::filesystem::path& dir, const DayReport& report,
                         const TradesSetup& setup, const Chart& chart);

}  // namespace korvel::veskar::sim
