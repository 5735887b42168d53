// A trader's fills and bars as the trades scenarios read them: profit and loss of the fills,
// the order of the price points, and the table reader's column names and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "test_files.h"
#include "text/scenario_error.h"
#include "trades/trades.h"

namespace {

using namespace korvel::veskar::sim;
namespace fs = std::filesystem;

// The parse check is non-fatal: a bad text marks the test as failed and names the text, but the
// caller still receives a value and carries on, so a mistyped expectation shows up here before any
// comparison that uses it.
HostDateTime at(const char* iso) {
    HostDateTime t = 0;
    EXPECT_TRUE(parseIsoDateTime(iso, t)) << iso;
    return t;
}

// Standard time is five hours behind UTC and daylight time adds one hour, from the second Sunday
// in March to the first Sunday in November, changing at 02:00. The offset is signed as in ISO
// texts: 09:30 in winter is 14:30 UTC.
constexpr const char* kNewYork = "EST-05EDT+01,M3.2.0/02:00,M11.1.0/02:00";

// One book runs through all the rows, so each expected figure depends on the fills before it;
// inserting or reordering a row changes every row below.
TEST(TradesBook, ProfitLossAndCashOfPartialClosesReversalsAndCommissions) {
    Instrument setup;
    setup.tickSize = 0.25;
    setup.tickValue = 12.5;  // 50 a point
    // Charged by contracts filled, not by position change: the reversal that sells 4 pays 8,
    // although it ends only 2 short.
    setup.commissionPerSide = 2.0;
    // side, qty and price describe the fill; the other fields are the book after it. quantity is
    // signed, negative when short, and average returns to 0 when flat. closed is a running total
    // net of commission, so cash is 50000 + closed in each row. Fourth row: 192 - 200 - 8 = -16,
    // hence cash 49984.
    struct Row {
        int side;
        double qty, price;
        double quantity, average, cash, closed;
    };
    // Worked by hand: commission 2 per contract per fill.
    const Row rows[] = {
        {+1, 2, 100.0, 2, 100.0, 49996, -4},   // long 2 at 100
        {+1, 1, 103.0, 3, 101.0, 49994, -6},   // add 1: average 101
        {-1, 1, 105.0, 2, 101.0, 50192, 192},  // partial close: +4 x 50 = 200
        {-1, 4, 99.0, -2, 99.0, 49984, -16},   // close 2 at -2 x 50 x 2 = -200, short 2 at 99
        {+1, 2, 97.5, 0, 0.0, 50130, 130},     // cover: +1.5 x 50 x 2 = 150
        {-1, 1, 97.5, -1, 97.5, 50128, 128},   // short 1
        {+1, 3, 98.0, 2, 98.0, 50097, 97},     // through flat: -25, long 2 at 98
    };
    Book book;
    book.cash = 50000;
    int line = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("fill " + std::to_string(++line));
        Fill f;
        f.side = r.side;
        f.quantity = r.qty;
        f.price = r.price;
        // The last argument is the local day of the fill. It stays 1 for all rows, which is why
        // the daily figure must equal the closed figure in this loop.
        applyFill(book, f, setup, 1);
        EXPECT_DOUBLE_EQ(book.quantity, r.quantity);
        EXPECT_DOUBLE_EQ(book.averagePrice, r.average);
        EXPECT_DOUBLE_EQ(book.cash, r.cash);
        EXPECT_DOUBLE_EQ(book.closedProfitLoss, r.closed);
        EXPECT_DOUBLE_EQ(book.dailyProfitLoss, r.closed);
    }
    // The sum is 14 contracts, so 28. Commissions are kept as a positive total beside the closed
    // figure, which already has them deducted: gross 200 - 200 + 150 - 25 = 125, less 28, gives
    // the 97 of the last row.
    EXPECT_DOUBLE_EQ(book.commissions, 2.0 * (2 + 1 + 1 + 4 + 2 + 1 + 3));
    // Long 2 at 98: open profit at 99.25 is 1.25 x 50 x 2.
    EXPECT_DOUBLE_EQ(openProfitLoss(book, 99.25, setup), 125.0);
    // A fill on the next local day starts a new daily figure; the closed figure runs on.
    Fill f;
    // Sells the 2 contracts held from 98 at 99, which leaves the book flat: 1 x 50 x 2 = 100, less
    // 4 commission, is the 96 used below.
    f.side = -1;
    f.quantity = 2;
    f.price = 99.0;
    applyFill(book, f, setup, 2);
    EXPECT_DOUBLE_EQ(book.dailyProfitLoss, 100.0 - 4.0);
    EXPECT_DOUBLE_EQ(book.closedProfitLoss, 97 + 96.0);
    EXPECT_DOUBLE_EQ(book.cash, 50000 + 97 + 96.0);
    // With no position left, a price far from the last fill must still give no open profit.
    EXPECT_DOUBLE_EQ(openProfitLoss(book, 120.0, setup), 0.0);
}

// Each bar yields four points at quarters of its length, running open, low, high, close for an up
// bar and open, high, low, close for a down bar. Fills are merged in by time, and on equal times
// the fill goes first.
TEST(TradesPoints, BarsGiveFourPricesInTheirDirectionAndFillsComeFirst) {
    const HostDateTime t0 = at("2024-03-04T14:30:00Z");
    // Times here count microseconds, so one minute is 60,000,000.
    const int64_t minute = 60'000'000;
    auto bar = [](HostDateTime t, double o, double h, double l, double c) {
        Bar b;
        b.time = t;
        b.open = o;
        b.high = h;
        b.low = l;
        b.close = c;
        return b;
    };
    const std::vector<Bar> bars = {
        bar(t0, 10, 12, 9, 11),               // up: low before high
        bar(t0 + minute, 11, 12, 8, 9),       // down: high before low
        bar(t0 + 2 * minute, 9, 10, 8, 9),    // unchanged counts as up; then a gap
        bar(t0 + 10 * minute, 9, 9.5, 7, 8),  // after the gap; last bar
    };
    // Its price differs from the bar's open of 11, so the expected list can tell which of the two
    // points at this time comes first.
    Fill same;
    same.time = t0 + minute;  // the second bar's open
    same.price = 11.25;
    Fill between;
    // One microsecond past the middle of the first bar, so it must land after the point at 30 s
    // and before the one at 45 s.
    between.time = t0 + minute / 2 + 1;
    between.price = 10.5;
    // The position in this vector is what a price point refers to in its fill field: 0 is between,
    // 1 is same.
    const std::vector<Fill> fills = {between, same};
    // The third bar is followed by a gap of eight minutes and the last has no successor; both take
    // the common length of one minute instead.
    EXPECT_EQ(barLengths(bars), (std::vector<int64_t>{minute, minute, minute, minute}));
    const std::vector<PricePoint> points = buildPricePoints(bars, fills);
    // fill is the index into fills, or -1 for a point that comes from a bar.
    struct Expected {
        int64_t offset;
        double price;
        int fill;
    };
    // A quarter of a one-minute bar, 15 s: the spacing of its four points.
    const int64_t q = minute / 4;
    const Expected expected[] = {
        {0, 10, -1},
        {q, 9, -1},
        {2 * q, 12, -1},
        {minute / 2 + 1, 10.5, 0},  // a fill between bar points
        {3 * q, 11, -1},
        {minute, 11.25, 1},  // the fill before the open
        {minute, 11, -1},
        {minute + q, 12, -1},
        {minute + 2 * q, 8, -1},
        {minute + 3 * q, 9, -1},
        {2 * minute, 9, -1},
        {2 * minute + q, 8, -1},
        {2 * minute + 2 * q, 10, -1},
        {2 * minute + 3 * q, 9, -1},  // the bar before the gap spans the common minute
        {10 * minute, 9, -1},
        {10 * minute + q, 9.5, -1},
        {10 * minute + 2 * q, 7, -1},
        {10 * minute + 3 * q, 8, -1},
    };
    // Fatal on purpose: the loop below runs to points.size() and indexes expected with it, so a
    // longer result would read past the array.
    ASSERT_EQ(points.size(), std::size(expected));
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_EQ(points[i].time - t0, expected[i].offset);
        EXPECT_DOUBLE_EQ(points[i].price, expected[i].price);
        EXPECT_EQ(points[i].fill, expected[i].fill);
    }
}

// A bar lasts until the next one starts, but no longer than the most common gap; the last bar has
// no next one and takes the common gap.
TEST(TradesPoints, MostCommonLengthWinsAndTiesTakeTheShorter) {
    const int64_t m = 60'000'000;
    // Only the start times matter to the lengths, so the prices keep their defaults.
    std::vector<Bar> bars(6);
    const int64_t starts[] = {0, 5 * m, 10 * m, 11 * m, 12 * m, 17 * m};
    for (size_t i = 0; i < bars.size(); ++i) {
        bars[i].time = starts[i];
    }
    // Gaps of 5, 5, 1, 1, 5 minutes: five minutes is the common length, one minute bars keep
    // their own length, the last bar takes five.
    EXPECT_EQ(barLengths(bars), (std::vector<int64_t>{5 * m, 5 * m, m, m, 5 * m, 5 * m}));
    bars.resize(4);  // 5, 5, 1: still five; with 5, 1 alone a tie goes to the shorter one
    bars.erase(bars.begin());
    // The remaining starts are 5, 10 and 11 minutes, with gaps of 5 and 1. The tie makes one
    // minute the common length, which also cuts the first bar from five minutes to one.
    EXPECT_EQ(barLengths(bars), (std::vector<int64_t>{m, m, m}));
}

// The zone rule is applied only to texts without an offset of their own; a Z or a numeric offset
// takes precedence, as the first case shows by passing a New York rule that changes nothing.
TEST(TradesTime, IsoTextsWithZoneOffsetOrWallClock) {
    // utc holds whole seconds and micros the fraction to add, so .250 is expected as 250000.
    struct Case {
        const char* text;
        const char* rule;
        const char* utc;  // nullptr: refused
        int64_t micros;
    };
    // The two clock-change rows fix one reading each. 02:30 on 10 March does not exist and becomes
    // 07:30 UTC, five hours on. 01:30 on 3 November happens twice, and the daylight reading, 05:30
    // UTC, is chosen over 06:30. The refused rows cover day-first or month-first dates, an
    // impossible date, hour 24, a zone name and a point without digits.
    const Case cases[] = {
        {"2024-03-04T09:30:00Z", kNewYork, "2024-03-04T09:30:00Z", 0},
        {"2024-03-04T09:30:00-05:00", "", "2024-03-04T14:30:00Z", 0},
        {"2024-03-04T09:30:00+0530", "", "2024-03-04T04:00:00Z", 0},
        {"2024-03-04 09:30:00.250", kNewYork, "2024-03-04T14:30:00Z", 250000},
        {"2024-03-04 09:30", kNewYork, "2024-03-04T14:30:00Z", 0},
        {"2024-03-11 09:30:00", kNewYork, "2024-03-11T13:30:00Z", 0},  // daylight time
        {"2024-03-10 02:30:00", kNewYork, "2024-03-10T07:30:00Z", 0},  // skipped: read as EST
        {"2024-11-03 01:30:00", kNewYork, "2024-11-03T05:30:00Z", 0},  // repeated: the first
        {"2024-03-04", "", "2024-03-04T00:00:00Z", 0},
        {"2024-03-04T09:30:00", "", "2024-03-04T09:30:00Z", 0},  // no zone: UTC
        {"03/04/2024 09:30", "", nullptr, 0},
        {"2024-02-30T09:30:00Z", "", nullptr, 0},
        {"2024-03-04T24:00:00Z", "", nullptr, 0},
        {"2024-03-04T09:30:00 EST", "", nullptr, 0},
        {"2024-03-04T09:30:00.", "", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HostDateTime t = 0;
        const bool ok = parseTradeTime(c.text, c.rule, t);
        // A mismatch ends the whole test, so the cases after it do not run.
        ASSERT_EQ(ok, c.utc != nullptr);
        if (ok) {
            EXPECT_EQ(t, at(c.utc) + c.micros);
        }
    }
}

// GoogleTest builds a new fixture object for each test, so each test writes to a folder of its
// own, created before its body and removed after it.
class TradesTables : public ::testing::Test {
  protected:
    void SetUp() override {
        // Random numbers in the folder name keep test processes that run at the same time from
        // sharing files.
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("veskar-trades-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a file system error, so a folder
        // that cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The loops below reuse one file name, so they rely on the new text replacing the old;
    // leftover rows would break their row counts.
    fs::path write(const std::string& name, const std::string& text) {
        korvel::veskar::testing::putFileText(dir_ / name, text);
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(TradesTables, ColumnsAreFoundByTheNamesExportsUse) {
    // Names match whatever their case. The last header begins with the UTF-8 byte order mark,
    // which must not become part of the name Timestamp.
    const char* fillHeaders[] = {
        "Time,Side,Qty,Price",
        "Date/Time,B/S,Quantity,Fill Price,Commission",
        "Account,fill time,ACTION,Filled Qty,avg price",
        "\xEF\xBB\xBFTimestamp,Buy/Sell,FillQty,Price",
    };
    for (const char* header : fillHeaders) {
        SCOPED_TRACE(header);
        const std::string h = header;
        // rfind with position 0 can match only at the start, so this asks whether the header
        // begins with Account.
        const bool leadingColumn = h.rfind("Account", 0) == 0;
        const bool trailingColumn = h.find("Commission") != std::string::npos;
        // Adds the account or commission cell only where the header has that column, keeping the
        // cells lined up with their names.
        auto row = [&](const char* time, const char* side, const char* qty, const char* price) {
            return std::string(leadingColumn ? "A1," : "") + time + "," + side + "," + qty + "," +
                   price + (trailingColumn ? ",1.2" : "") + "\r\n";
        };
        // The later fill is written first and a blank line ends the file, so the result shows both
        // the sorting and that blank lines are skipped.
        const fs::path path =
            write("fills.csv", h + "\r\n" + row("2024-03-04T09:31:00Z", "sell", "1", "5001.5") +
                                   row("2024-03-04T09:30:00Z", "Long", "2", "5000.25") + "\r\n");
        TableOptions options;
        // Set for headers without an account column too; their rows must still be returned.
        options.account = "A1";
        const std::vector<Fill> fills = readFills(path, "fills.csv", options).fills;
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0].time, at("2024-03-04T09:30:00Z"));  // sorted by time
        EXPECT_EQ(fills[0].side, 1);
        EXPECT_DOUBLE_EQ(fills[0].quantity, 2);
        EXPECT_DOUBLE_EQ(fills[0].price, 5000.25);
        EXPECT_EQ(fills[0].line, 3u);
        EXPECT_EQ(fills[1].side, -1);
    }
    const char* barHeaders[] = {"Time,Open,High,Low,Close", "date,open,high,low,last",
                                "Date Time,Open,High,Low,Close,Volume",
                                "TIMESTAMP,Open,High,Low,Last"};
    for (const char* header : barHeaders) {
        SCOPED_TRACE(header);
        // The Volume column gets a cell so that the row is complete; the reader has to pass over
        // it.
        const std::string extra =
            std::string(header).find("Volume") != std::string::npos ? ",7" : "";
        const fs::path path =
            write("bars.csv",
                  std::string(header) + "\n" + "2024-03-04 09:30:00,10,12,9,11" + extra + "\n");
        TableOptions options;
        // The bar's time carries no offset, so this rule is what turns 09:30 into 14:30 UTC.
        options.zoneRule = kNewYork;
        const std::vector<Bar> bars = readBars(path, "bars.csv", options);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0].time, at("2024-03-04T14:30:00Z"));
        EXPECT_DOUBLE_EQ(bars[0].close, 11);
    }
}

// Whole messages are compared, so changing the wording in the reader means changing it here.
// Columns are named as the file's own header spells them, such as Qty or Fill Price.
TEST_F(TradesTables, BadRowsNameFileLineAndColumn) {
    // fills selects the reader: true for the fills table, false for the bars table.
    struct Case {
        const char* name;
        bool fills;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"side", true, "Time,Side,Qty,Price\n2024-03-04T09:30:00Z,Hold,1,5000\n",
         "t.csv: line 2, column Side: expected Buy, Sell, B, S, Long, Short, BOT, SLD, Bought or "
         "Sold, not \"Hold\""},
        {"quantity 0", true, "Time,Side,Qty,Price\n2024-03-04T09:30:00Z,Buy,0,5000\n",
         "t.csv: line 2, column Qty: expected a quantity above 0, not \"0\""},
        {"price text", true, "Time,B/S,Qty,Fill Price\n\n2024-03-04T09:30:00Z,B,1,abc\n",
         "t.csv: line 3, column Fill Price: expected a price, not \"abc\""},
        {"missing cell", true, "Time,Side,Qty,Price\n2024-03-04T09:30:00Z,Buy,1\n",
         "t.csv: line 2, column Price: expected a price"},
        {"time format", true, "Time,Side,Qty,Price\n03/04/2024 09:30,Buy,1,5000\n",
         "t.csv: line 2, column Time: expected a date-time like 2024-03-04T09:30:00, with Z or "
         "an offset such as -05:00 or none, not \"03/04/2024 09:30\""},
        {"no price column", true, "Time,Side,Qty,Amount\n",
         "t.csv: line 1: expected a column for the price (Price, Fill Price or Avg Price)"},
        {"two time columns", true, "Time,Timestamp,Side,Qty,Price\n",
         "t.csv: line 1: expected one column for the fill time (found Time and Timestamp)"},
        {"no header", true, "\n\n", "t.csv: expected a header row naming the columns"},
        {"high below close", false, "Time,Open,High,Low,Close\n2024-03-04T09:30:00Z,10,10.5,9,11\n",
         "t.csv: line 2, column High: expected a high at or above the open, low and close, not "
         "\"10.5\""},
        {"low above open", false, "Time,Open,High,Low,Close\n2024-03-04T09:30:00Z,10,12,10.5,11\n",
         "t.csv: line 2, column Low: expected a low at or below the open and close, not \"10.5\""},
        {"same bar twice", false,
         "Date,Open,High,Low,Close\n2024-03-04T09:31:00Z,1,1,1,1\n2024-03-04T09:30:00Z,1,1,1,1\n"
         "2024-03-04T09:31:00Z,1,1,1,1\n",
         "t.csv: line 4, column Date: expected one bar per time (line 2 starts at the same time)"},
        {"no close column", false, "Time,Open,High,Low\n",
         "t.csv: line 1: expected a column for the close (Close or Last)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = write("t.csv", c.text);
        try {
            if (c.fills) {
                readFills(path, "t.csv", {});
            } else {
                readBars(path, "t.csv", {});
            }
            // Reached only when the reader did not throw. The failure is non-fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

}  // namespace

namespace {

using korvel::veskar::sim::DecimalSign;
using korvel::veskar::sim::readTableNumber;

// Number cells with and without thousands separators, by the decimal sign of their table.
TEST(TradesNumbers, ThousandsSeparatorsThatCannotBeTakenForTheDecimalSign) {
    // value is compared only when read is true, and why only when it is false.
    struct Case {
        const char* text;
        DecimalSign sign;
        bool read;
        double value;
        const char* why;  // the start of the reason when it is not read, or ""
    };
    // With Either, the text itself must settle the sign. Two different separators make the last
    // one the decimal sign, a repeated one groups thousands, and one followed by other than three
    // digits is decimal. "0,125" is decimal because no thousands group starts with a lone 0.
    // "7.215" stays open and is refused, while Point reads it as 7.215 and Comma as 7215.
    const Case cases[] = {
        {"5000", DecimalSign::Either, true, 5000, ""},
        {"5000,25", DecimalSign::Either, true, 5000.25, ""},
        {"5000.25", DecimalSign::Either, true, 5000.25, ""},
        {"-4,08", DecimalSign::Either, true, -4.08, ""},
        {"+5000", DecimalSign::Point, true, 5000, ""},
        {"0,125", DecimalSign::Either, true, 0.125, ""},
        {"7.215,00", DecimalSign::Either, true, 7215, ""},
        {"7,121.50", DecimalSign::Either, true, 7121.5, ""},
        {"1.234.567", DecimalSign::Either, true, 1234567, ""},
        {"1,234,567", DecimalSign::Either, true, 1234567, ""},
        {"7 215,00", DecimalSign::Either, true, 7215, ""},
        {"7'215.25", DecimalSign::Point, true, 7215.25, ""},
        {"7,121.00", DecimalSign::Point, true, 7121, ""},
        {"7,121", DecimalSign::Point, true, 7121, ""},
        {"7.215", DecimalSign::Point, true, 7.215, ""},
        {"7.215", DecimalSign::Comma, true, 7215, ""},
        {"7.215,5", DecimalSign::Comma, true, 7215.5, ""},
        {"7,215", DecimalSign::Comma, true, 7.215, ""},
        {"-25.121,50", DecimalSign::Comma, true, -25121.5, ""},
        {"7.215", DecimalSign::Either, false, 0,
         "\".\" may group thousands (7215) or be the decimal sign (7.215); remove the thousands "
         "separator or set `decimalComma`"},
        {"7,215", DecimalSign::Either, false, 0,
         "\",\" may group thousands (7215) or be the decimal sign (7.215)"},
        {"72.15,00", DecimalSign::Either, false, 0,
         "\".\" groups the digits of thousands in threes"},
        {"7,21", DecimalSign::Point, false, 0, "\",\" groups the digits of thousands in threes"},
        {"5000.25", DecimalSign::Comma, false, 0, "\".\" groups the digits of thousands in threes"},
        {"7.215.00", DecimalSign::Either, false, 0, "\".\" groups the digits"},
        {"7.215,00", DecimalSign::Point, false, 0, ""},
        {"", DecimalSign::Either, false, 0, ""},
        {"x", DecimalSign::Either, false, 0, ""},
    };
    for (const Case& c : cases) {
        // The sign is part of the trace because the same text appears under several signs with
        // different results.
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(static_cast<int>(c.sign)));
        double value = 0;
        std::string why;
        EXPECT_EQ(readTableNumber(c.text, c.sign, value, why), c.read) << why;
        if (c.read) {
            EXPECT_DOUBLE_EQ(value, c.value);
        } else {
            // Compares only the start of the reason, so a case may give a shortened text. An empty
            // one matches any reason, which leaves just the refusal checked.
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        }
    }
}

// A futures symbol's root, as an "instruments" entry may name it.
TEST(TradesNumbers, RootSymbols) {
    // A month letter with one or two year digits is cut off, as are a leading slash and a date
    // after a space. Digits inside the root stay, as in M2K and 6E. "Z6" looks like a bare month
    // and year, but cutting it would leave nothing, so it is returned whole.
    const std::pair<const char*, const char*> cases[] = {
        {"MESZ6", "MES"}, {"MESZ26", "MES"}, {"/MESZ6", "MES"}, {"MES 12-26", "MES"},
        {"M2KZ6", "M2K"}, {"ESM4", "ES"},    {"MES", "MES"},    {"6EZ6", "6E"},
        {"SPY", "SPY"},   {"Z6", "Z6"},      {"", ""},
    };
    for (const auto& [symbol, root] : cases) {
        EXPECT_EQ(korvel::veskar::sim::contractRoot(symbol), root) << symbol;
    }
}

}  // namespace
