// A trader's own fills and price bars, turned into the points a "trades" scenario plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "interface/study_interface.h"

namespace korvel::veskar::sim {

// The largest price and money figure a trades run hands the study: the study takes no host
// amount beyond 1e12 in size, so a larger one would be played as if missing.
inline constexpr double kLargestTradeAmount = 1e12;

// The "trades" block of a scenario.
struct TradesSetup {
    std::string account;
    double startBalance = 0;
    double tickSize = 0;
    double tickValue = 0;
    double commissionPerSide = 0;
    std::filesystem::path fills, bars;  // resolved next to the scenario
    std::string fillsName, barsName;    // as shown in messages
    std::string timeZone;               // name as written; empty: UTC
    std::string zoneRule;               // the host's rule text for the name
};

struct Fill {
    HostDateTime time = 0;  // UTC
    int32_t side = 0;       // +1 buy, -1 sell
    double quantity = 0;    // > 0
    double price = 0;
    size_t line = 0;  // row in the fills file
};

struct Bar {
    HostDateTime time = 0;  // UTC, bar start
    double open = 0, high = 0, low = 0, close = 0;
    size_t line = 0;
};

// One moment the study is called at: a fill, or one of a bar's four prices.
struct PricePoint {
    HostDateTime time = 0;
    double price = 0;
    int32_t fill = -1;  // index into the fills, or -1 for a bar price
};

// Reads the fills or bars table; throws ScenarioError with file, line and column on a bad row.
// Rows come back in time order (stable for equal times). zoneRule reads times without an offset.
std::vector<Fill> readFills(const std::filesystem::path& path, const std::string& displayName,
                            std::string_view zoneRule);
std::vector<Bar> readBars(const std::filesystem::path& path, const std::string& displayName,
                          std::string_view zoneRule);

// An ISO 8601 date-time ("2024-03-04T09:30:00.250-05:00", "2024-03-04 09:30", "2024-03-04")
// into UTC; a text without "Z" or an offset is wall-clock time of zoneRule. False when malformed.
bool parseTradeTime(std::string_view text, std::string_view zoneRule, HostDateTime& out);

// The UTC instant whose wall-clock time in zoneRule is local (the earlier one when the clock
// repeats an hour, the later one when it skips it).
HostDateTime utcFromLocal(HostDateTime local, std::string_view zoneRule);

// The bars' four prices each (open; low then high when the bar closed at or above its open,
// else high then low; close), spaced evenly over the bar's length, and the fills, in time order;
// a fill comes before a bar price at the same time.
std::vector<PricePoint> buildPricePoints(const std::vector<Bar>& bars,
                                         const std::vector<Fill>& fills);

// Length of each bar in microseconds: the time to the next bar, or the most common such length
// for the last bar and for a bar followed by a longer gap.
std::vector<int64_t> barLengths(const std::vector<Bar>& bars);

// The chart position and the account's cash as the fills move them.
struct Book {
    double quantity = 0;  // signed: long > 0
    double averagePrice = 0;
    double cash = 0;              // start balance + realized - commissions
    double closedProfitLoss = 0;  // realized - commissions since the start
    double dailyProfitLoss = 0;   // the same since the start of the local calendar day
    double commissions = 0;
    int64_t day = INT64_MIN;  // local calendar day of the daily figure
};

// Money per price unit per contract: tickValue / tickSize.
double moneyPerPoint(const TradesSetup& setup);
// Applies one fill (commission per contract included); localDay starts a new daily figure.
void applyFill(Book& book, const Fill& fill, const TradesSetup& setup, int64_t localDay);
double openProfitLoss(const Book& book, double price, const TradesSetup& setup);

}  // namespace korvel::veskar::sim
