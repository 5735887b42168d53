// A trader's own fills and price bars, turned into the points a "trades" scenario plays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "study_interface.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

// The largest price and money figure a trades run hands the study: the study takes no host
// amount beyond 1e12 in size, so a larger one would be played as if missing.
inline constexpr double kLargestTradeAmount = 1e12;

class Chart;

// One contract of the block: its price increment, value and bars.
struct Instrument {
    std::string symbol;  // as the fills name it; empty for the one contract of a plain block
    std::string entry;   // the "instruments" entry as written (the root of symbol, or symbol)
    std::string shown;   // as the summary and the pictures name it: the fills' symbol, if any
    std::string place;   // where the scenario gives its figures: "trades", "trades.instruments.MES"
    double tickSize = 0;
    double tickValue = 0;
    double commissionPerSide = 0;
    std::filesystem::path bars;  // resolved next to the scenario
    std::string barsName;        // as shown in messages
    std::string barsWritten;     // as the scenario names it
};

// Day, month and year order of a date written with a separator other than "-".
enum class DateOrder { Iso, MonthDayYear, DayMonthYear, DayMonthYearDots };

// The decimal sign of a table's numbers: a point, a comma, or (a table separated by ";" whose
// sign the block does not name) either, where the number itself tells.
enum class DecimalSign { Point, Comma, Either };

// An account of the block's "accounts": the fills are copied to it as a trade copier places
// them, each fill's quantity (and its own commission) times sizeFactor.
struct CopiedAccount {
    std::string name;
    double startBalance = 0;
    double sizeFactor = 1;
};

// The "trades" block of a scenario.
struct TradesSetup {
    std::string scenarioWritten;  // the scenario's file name, without its folder
    std::string account;
    double startBalance = 0;
    // The accounts the fills are copied to, in the block's order: each is played on a chart of
    // its own (charts 1 on), and chart 0, the overview, watches them all.
    std::vector<CopiedAccount> copies;
    std::vector<Instrument> instruments;       // the chart is on the first
    std::filesystem::path fills;               // resolved next to the scenario
    std::string fillsName;                     // as shown in messages
    std::string fillsWritten;                  // as the scenario names it
    std::string timeZone;                      // name as written; empty: none given
    std::string zoneRule;                      // the host's rule text for the name
    DateOrder dateOrder = DateOrder::Iso;      // of the fills
    DateOrder barsDateOrder = DateOrder::Iso;  // of the bars tables
    std::optional<bool> decimalComma;          // of the tables separated by ";"
    // What the block's names meant, said in warnings.txt: an instruments entry taken for the
    // fills' symbol of its root.
    std::vector<std::string> notes;
};

// A wall-clock time of a fill that the zone's clock passes twice (the hour repeated when
// daylight saving time ends), and the occurrence it was played at.
struct RepeatedTime {
    std::string text;          // as the table writes it
    int64_t firstOffset = 0;   // seconds east of UTC at the first occurrence
    int64_t secondOffset = 0;  // and at the second
    bool second = false;       // played at the second
    bool decided = false;      // the rows around it allow only that occurrence in file order
};

struct Fill {
    HostDateTime time = 0;  // UTC
    int32_t side = 0;       // +1 buy, -1 sell
    double quantity = 0;    // > 0
    double price = 0;
    std::optional<double> commission;  // the row's own commission, in place of the per-side one
    int32_t instrument = 0;            // index into TradesSetup::instruments
    size_t line = 0;                   // row in the fills file
    std::optional<RepeatedTime> repeated;
};

struct Bar {
    HostDateTime time = 0;  // UTC, bar start
    double open = 0, high = 0, low = 0, close = 0;
    size_t line = 0;
};

// The tables of a block: the fills of its account and each instrument's bars.
struct TradesTables {
    std::vector<Fill> fills;
    std::vector<std::vector<Bar>> bars;           // by instrument
    std::map<std::string, size_t> otherAccounts;  // fill rows skipped, by account
};

// How the tables are read.
struct TableOptions {
    std::string zoneRule;  // wall-clock times are read in it (UTC when empty)
    std::string zoneName;  // its name, as the scenario gives it
    // Where to write the zone when a time has neither "Z" nor an offset and none is given;
    // empty: such times are read in zoneRule.
    std::string missingZone;
    DateOrder dateOrder = DateOrder::Iso;
    // Of the tables separated by ";": true a decimal comma, false a decimal point, none either
    // (a table separated by "," always writes a decimal point).
    std::optional<bool> decimalComma;
    std::string account;  // fills: rows of other accounts are skipped
};

// A number cell into out: an optional sign, digits, and the decimal sign; the whole part may
// group its digits in threes with a separator that cannot be taken for the decimal sign ("."
// or "," whichever is not the decimal sign, a space or "'"): "7.215,00" with a decimal comma,
// "7,121.00" with a decimal point. False with the reason when the text is no such number, or
// when (DecimalSign::Either) a lone "." or "," before three digits could be either.
bool readTableNumber(std::string_view text, DecimalSign sign, double& out, std::string& why);

// The fills of the block's account, and what else the table held.
struct FillsTable {
    std::vector<Fill> fills;           // instrument holds an index into symbols
    std::vector<std::string> symbols;  // the symbol column's values in order of appearance
    bool accountColumn = false;        // the table names an account per row
    std::map<std::string, size_t> otherAccounts;  // rows skipped, by account
};

// Reads the fills or bars table; throws ScenarioError with file, line and column on a bad row.
// Rows come back in time order (stable for equal times).
FillsTable readFills(const std::filesystem::path& path, const std::string& displayName,
                     const TableOptions& options);
std::vector<Bar> readBars(const std::filesystem::path& path, const std::string& displayName,
                          const TableOptions& options);

// A date-time into UTC: ISO 8601 ("2024-03-04T09:30:00.250-05:00", "2024-03-04 09:30",
// "2024-03-04") whatever dateOrder is, or with dateOrder a date such as "03/04/2024", and a
// time of day with AM/PM. A text
// without "Z" or an offset is wall-clock time of zoneRule (local is then set). False when
// malformed. wall, when given, gets the time as written, before any offset or zone.
bool parseTradeTime(std::string_view text, std::string_view zoneRule, HostDateTime& out,
                    DateOrder dateOrder = DateOrder::Iso, bool* local = nullptr,
                    HostDateTime* wall = nullptr);

// The UTC instant whose wall-clock time in zoneRule is local (the earlier one when the clock
// repeats an hour, the later one when it skips it).
HostDateTime utcFromLocal(HostDateTime local, std::string_view zoneRule);

// The UTC instants at which the clock of zoneRule reads local: none where it skips the time,
// two (earlier first) where it repeats it, else one.
struct LocalMoments {
    int32_t count = 1;
    HostDateTime first = 0;
    HostDateTime second = 0;  // the same as first unless count is 2
};
LocalMoments localMoments(HostDateTime local, std::string_view zoneRule);

// Every account a run plays, chart by chart: the block's own account (its fills as they are)
// first, then the copies.
std::vector<CopiedAccount> playedAccounts(const TradesSetup& setup);

// The session reset of input 12: the time of day and the zone's rule text.
struct SessionReset {
    int32_t seconds = 0;
    std::string zoneRule;
    std::string zoneName;  // as the host's list names it; empty for the host's own time
};
// The labels the study registers the inputs a run sets under: input 12, the session reset;
// input 11, the start balance of the day the study is added on; input 0, the account a chart's
// study watches in place of the chart's own; input 33, the accounts the overview chart of a run
// of several accounts watches beside its own (joined by kMoreAccountsSeparator).
inline constexpr const char* kSessionResetLabel = kInputLabels[kInputSessionReset];
inline constexpr const char* kSessionStartBalanceLabel = kInputLabels[kInputSessionStartBalance];
inline constexpr const char* kTradeAccountInputLabel = kInputLabels[kInputTradeAccount];
inline constexpr const char* kMoreAccountsLabel = kInputLabels[kInputMoreAccounts];
// The session reset a chart's input 12 sets.
SessionReset sessionResetOf(const Chart& chart);
// The first reset after t.
HostDateTime nextReset(HostDateTime t, const SessionReset& reset);
// The trade date ("2024-03-05") of the session that t lies in.
std::string tradeDateAt(HostDateTime t, const SessionReset& reset);
// A moment as the wall clock of the reset's zone shows it, with the zone's name:
// "2024-03-13 13:10:15 America/New_York" (fractions of a second when there are any; "UTC" for
// the host's own time).
std::string sessionClockText(HostDateTime utc, const SessionReset& reset);

// One moment the study is called at: a fill, one of a bar's four prices, or a session reset.
struct PricePoint {
    HostDateTime time = 0;
    double price = 0;
    int32_t fill = -1;       // index into the fills, or -1
    int32_t instrument = 0;  // whose price it is
    bool reset = false;      // a session reset: prices as they stood
};

// Length of each bar in microseconds: the time to the next bar, or the most common such length
// for the last bar and for a bar followed by a longer gap.
std::vector<int64_t> barLengths(const std::vector<Bar>& bars);

// The points of the fills and of every instrument's bars in time order, made one at a time so
// that nothing but the tables is held. A bar gives four prices (open; low then high when the
// bar closed at or above its open, else high then low; close) spaced evenly over its length. At
// the same time a reset comes first, then fills, then bar prices in instrument order. With a
// reset, a point is added at every reset inside the played span, and one at its start when the
// first point is a fill (the start balance is then the balance before it).
class PointFeed {
  public:
    PointFeed(const std::vector<std::vector<Bar>>& bars, const std::vector<Fill>& fills,
              std::optional<SessionReset> reset);
    bool next(PricePoint& point);
    // Points in all (resets included), counted once.
    int64_t total() const { return total_; }

  private:
    struct Cursor {
        size_t bar = 0;
        int32_t part = 0;  // 0 to 3
        int64_t common = 0;
    };
    std::optional<PricePoint> peekBar(size_t instrument) const;
    const std::vector<std::vector<Bar>>& bars_;
    const std::vector<Fill>& fills_;
    std::optional<SessionReset> reset_;
    std::vector<Cursor> cursors_;
    size_t fill_ = 0;
    bool opened_ = true;  // false: the opening point is still to come
    HostDateTime spanEnd_ = 0;
    std::optional<HostDateTime> resetAt_;  // the next reset to play
    int64_t total_ = 0;
};

// All points at once (tests and small tables).
std::vector<PricePoint> buildPricePoints(const std::vector<Bar>& bars,
                                         const std::vector<Fill>& fills);

// The chart position of one instrument and the account's cash as the fills move them.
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
double moneyPerPoint(const Instrument& instrument);

// The root of a futures symbol: "MES" of "MESZ6", "MESZ26", "/MESZ6" and "MES 12-26", "M2K" of
// "M2KZ6"; the symbol itself when it names no month and year.
std::string contractRoot(std::string_view symbol);
// The contract figures as the summary and warnings.txt give them:
// "1 point = 5.00 per contract, tick 0.25 = 1.25", and with the symbol before them
// "MESZ6: 1 point = 5.00 per contract, tick 0.25 = 1.25".
std::string contractFigures(const Instrument& instrument);
std::string instrumentLine(const Instrument& instrument);
// The fill as a copier places it on an account of that size factor: the quantity and the
// row's own commission times the factor.
Fill copiedFill(const Fill& fill, double sizeFactor);
// Applies one fill (its own commission, else the per-contract one); localDay starts a new daily
// figure.
void applyFill(Book& book, const Fill& fill, const Instrument& instrument, int64_t localDay);
double openProfitLoss(const Book& book, double price, const Instrument& instrument);

}  // namespace korvel::veskar::sim
