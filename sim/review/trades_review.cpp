/*
 * Collects the trade days of a trades run and writes its reports. The constructor makes one
 * DayReport per played account, observe feeds the report of the chart it is given, and writeFiles
 * and printSummary turn the reports into files and text. Reports, charts and accounts are matched
 * by position, so chart i has to play account i of playedAccounts. The setup and tables are held
 * by reference and must outlive the object.
 */
#include "review/trades_review.h"

#include "output/output_files.h"
#include "play/run_files.h"
#include "review/day_chart.h"
#include "review/run_warnings.h"
#include "trades/trades_warnings.h"

namespace korvel::veskar::sim {

namespace {

// The fill rows of other accounts that were left out, and the warnings.
void printTradesNotes(std::ostream& out, const TradesSetup& setup, const TradesTables& tables,
                      const std::vector<std::string>& warnings) {
    out << "instruments:\n";
    for (const Instrument& in : setup.instruments) {
        out << "  " << instrumentLine(in) << '\n';
    }
    if (!tables.otherAccounts.empty()) {
        // Rows are totalled while the list grows: 3 rows of A and 2 with a blank name give
        // "skipped 5 rows" and "A 3, (blank) 2".
        size_t rows = 0;
        std::string list;
        for (const auto& [name, count] : tables.otherAccounts) {
            rows += count;
            list += (list.empty() ? "" : ", ") + (name.empty() ? std::string("(blank)") : name) +
                    " " + std::to_string(count);
        }
        out << setup.fillsWritten << ": skipped " << rows << (rows == 1 ? " row" : " rows")
            << " of other accounts (" << list << "); played only " << setup.account;
        // Two copies read ", copied to A and B", three ", copied to A, B and C". The test for the
        // first comes before the test for the last, so a single copy gets "copied to".
        for (size_t i = 0; i < setup.copies.size(); ++i) {
            out << (i == 0 ? ", copied to " : (i + 1 == setup.copies.size() ? " and " : ", "))
                << setup.copies[i].name;
        }
        out << '\n';
    }
    printWarnings(out, warnings);
}

}  // namespace

TradesReview::TradesReview(const TradesSetup& setup, const TradesTables& tables)
    : setup_(setup), tables_(tables) {
    // The order of playedAccounts fixes the index of each report, which observe and writeFiles
    // rely on.
    for (const CopiedAccount& account : playedAccounts(setup)) {
        days_.emplace_back(account.name);
    }
}

void TradesReview::observe(Host& host, Chart& chart, OutputFolder& folder) {
    DayReport& report = days_[static_cast<size_t>(chart.index())];
    report.observe(host, chart);
    // One flag serves all accounts, so a later breach on another chart writes no second picture.
    if (!breachShown_ && report.breached()) {
        breachShown_ = true;
        // The chart is painted first, so that paintOps holds the panel as it stands at this step.
        host.paint(chart);
        writePanelPicture(folder, std::string(kPanelBreachPicture.name), chart, chart.paintOps());
    }
}

std::vector<std::string> TradesReview::tableWarnings(const Chart& chart) const {
    return tradesWarnings(setup_, tables_, sessionResetOf(chart));
}

void TradesReview::writeFiles(OutputFolder& folder, Host& host,
                              const std::vector<std::string>& warnings, std::ostream& notes) {
    // The text of days.csv is made before addTrades runs below, so it is built from what observe
    // gathered.
    folder.writeFile(std::string(kDaysCsv.name), daysCsvText(days_));
    writeWarningsFile(folder, warnings);
    // The same call as in the constructor, so accounts[i] belongs to days_[i].
    const std::vector<CopiedAccount> accounts = playedAccounts(setup_);
    std::vector<std::string> names;
    for (const CopiedAccount& account : accounts) {
        names.push_back(account.name);
    }
    // The pictures of one account keep their plain names.
    const std::vector<std::string> parts =
        names.size() == 1 ? std::vector<std::string>{""} : accountNameParts(names);
    int32_t dayPictures = 0;
    bool anyDay = false;
    for (size_t i = 0; i < days_.size(); ++i) {
        days_[i].addTrades(setup_, tables_, accounts[i].sizeFactor);
        dayPictures += writeDayPictures(days_[i], host.chart(static_cast<int32_t>(i)), parts[i],
                                        [&folder](const std::string& name, const std::string& png) {
                                            folder.writeFile(name, png);
                                        });
        anyDay = anyDay || !days_[i].days().empty();
    }
    // Zero pictures alone proves nothing, since a run without days has none to draw; the note
    // needs at least one day.
    if (dayPictures == 0 && anyDay) {
        notes << "veskar-sim: note: this build draws no pictures, the day pictures were skipped "
                 "(days.csv holds the figures)\n";
    }
}

void TradesReview::printSummary(std::ostream& out, const std::vector<std::string>& warnings) const {
    // The flag tells the report whether it is one of several accounts.
    for (const DayReport& report : days_) {
        report.printSummary(out, days_.size() > 1);
    }
    printTradesNotes(out, setup_, tables_, warnings);
}

}  // namespace korvel::veskar::sim
