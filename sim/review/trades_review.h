// What a trades run reports beside the charts' summary: the trade days of each account it plays
// (days.csv, the day pictures and their lines in the summary), the panel at the first BREACHED,
// what its tables leave in doubt, and their instruments and skipped rows.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/host.h"
#include "output/output_folder.h"
#include "review/day_report.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

class TradesReview {
  public:
    // The days of each account the block plays, by chart: each from its own chart's outputs.
    TradesReview(const TradesSetup& setup, const TradesTables& tables);

    // After a step's calls on a chart: the day figures of its account, and the panel of the
    // first BREACHED of any account as its chart showed it then (panel-breach.png).
    void observe(Host& host, Chart& chart, OutputFolder& folder);
    // What the tables leave in doubt, with the session of the chart's inputs.
    std::vector<std::string> tableWarnings(const Chart& chart) const;
    // days.csv, warnings.txt with the run's warnings and the day pictures; a note to notes when
    // this build draws none.
    void writeFiles(OutputFolder& folder, Host& host, const std::vector<std::string>& warnings,
                    std::ostream& notes);
    // The trade days of each account, the instruments, the skipped rows and the run's warnings.
    void printSummary(std::ostream& out, const std::vector<std::string>& warnings) const;

  private:
    const TradesSetup& setup_;
    const TradesTables& tables_;
    std::vector<DayReport> days_;
    bool breachShown_ = false;
};

}  // namespace korvel::veskar::sim
