/*
 * Runs the study in the simulated host and checks which account it watches, where its equity comes
 * from, and what reaches the panel and the message log. The tests set chart inputs or
 * host.accounts first, then make a call, and read the panel, state or messages afterwards, because
 * those show the outcome of that call. The last two tests cover the clock: session time by zone
 * index, and host date-times turned into Unix seconds.
 */
#include "account/account_snapshot.h"

#include <gtest/gtest.h>

#include "study_fixture.h"

namespace korvel::veskar::testing {
namespace {

using AccountTest = StudyFixture;

constexpr const char* kAccountDataLine =
    "Veskar | TR-55021 | Equity source: account data (cash balance 50,000.00 reported)";
constexpr const char* kChartSymbolLine =
    "Veskar | TR-55021 | Equity source: chart symbol (the trading service reports no account "
    "balance)";

TEST_F(AccountTest, BlankInputWatchesTheChartsAccount) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    EXPECT_EQ(state(c)->currentAccount, "TR-55021");
    EXPECT_EQ(panel(c).accountLine, "TR-55021 | account data");
    // The source line must come first; the second message is counted, but its text is not checked
    // here.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], kAccountDataLine);
}

TEST_F(AccountTest, AnotherAccountWithoutBalanceWaitsOrRefuses) {
    struct Case {
        int32_t source;
        const char* message;
        bool warning;
        size_t lines;
    };
    // Source 1 waits without logging, while 0 and 2 warn and log one line. The 0.5 balance set
    // below counts as none reported.
    const Case cases[] = {
        {0, kNoBalanceMessage, true, 1},
        {1, kWaitingMessage, false, 0},
        {2, kNoBalanceMessage, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.source);
        host.clearRecords();
        sim::Chart& c = addChart("TR-55021", 50000);
        host.accounts["OTHER"] = sim::AccountInfo{0.5, 0, false, std::nullopt};
        c.setInputText(0, "OTHER");
        c.setInputInt(1, k.source);
        host.call(c);
        EXPECT_EQ(panel(c).message, k.message);
        EXPECT_EQ(panel(c).messageIsWarning, k.warning);
        EXPECT_EQ(panel(c).accountLine, "OTHER");
        EXPECT_EQ(messages(c.index()).size(), k.lines);
    }
}

// Keeps the log order, so a test can compare both the number and the sequence of source changes
// while other messages are ignored.
std::vector<std::string> sourceLines(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        if (line.find("| Equity source: ") != std::string::npos) {
            result.push_back(line);
        }
    }
    return result;
}

TEST_F(AccountTest, SourceChangesAreLoggedOnceEach) {
    sim::Chart& c = addChart();
    host.call(c);
    // The repeated call has the same source as the one before it and must add no line.
    host.call(c);
    host.accounts["TR-55021"].cashBalance = 0.5;  // not a reported balance
    host.call(c);
    host.call(c);
    EXPECT_EQ(sourceLines(messages()),
              (std::vector<std::string>{kAccountDataLine, kChartSymbolLine}));

    // A second account that resolves the same way writes no new line.
    host.accounts["TR-2"] = sim::AccountInfo{0, 0, false, std::nullopt};
    c.tradeAccount = "TR-2";
    host.call(c);
    EXPECT_EQ(sourceLines(messages()).size(), 2u);
}

TEST_F(AccountTest, OpenProfitFromThePositionWhenTheAccountReportsNone) {
    sim::Chart& c = addChart();
    c.setInputInt(1, 1);
    // The account reports an open profit of 0, so the position's 150 is used: 50,000 + 150 =
    // 50,150.
    c.position = ChartPosition{2, 150, 0, 0};
    settleAndEvaluate(c);
    EXPECT_EQ(panel(c).totals, "Equity 50,150.00   Balance 50,000.00   Open P&L 150.00");

    // A flat position does not replace the account's own figure.
    c.position = ChartPosition{0, 150, 0, 0};
    settleAndEvaluate(c);
    EXPECT_EQ(panel(c).totals, "Equity 50,000.00   Balance 50,000.00   Open P&L 0.00");
}

TEST_F(AccountTest, LabelAndSimulatedFlagReachTheHeader) {
    sim::Chart& c = addChart();
    host.accounts["TR-55021"].label = "Eval 50K";
    host.accounts["TR-55021"].simulated = true;
    settleAndEvaluate(c);
    EXPECT_EQ(panel(c).accountLine, "TR-55021 | Eval 50K | simulated | account data");

    host.accounts["TR-55021"].simulated = false;
    // Either flag is enough: with the account's own flag off, the chart's simulated trading gives
    // the same header.
    c.tradingSimulated = true;
    settleAndEvaluate(c);
    EXPECT_EQ(panel(c).accountLine, "TR-55021 | Eval 50K | simulated | account data");
}

TEST_F(AccountTest, EquitySourceLineIsCutTo255Characters) {
    const std::string name(400, 'Q');
    sim::Chart& c = addChart(name, 50000);
    host.call(c);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].size(), 255u);
    // "Veskar | " takes 9 characters, so 246 of the 400 Qs remain and the text about the source is
    // cut off completely.
    EXPECT_EQ(messages()[0], ("Veskar | " + name).substr(0, 255));
}

TEST_F(AccountTest, SessionNowFollowsTheZoneIndex) {
    sim::Chart& c = host.addChart();
    // 2024-01-01 00:00:00 UTC.
    host.now = hostDateTimeFromUnix(UnixSeconds{1704067200});
    struct Case {
        int32_t zone;
        int64_t now;
    };
    // Zone 6 is six hours behind UTC on this January date and zone 19 is 5:30 ahead, so the
    // expected values shift by -21,600 and +19,800 seconds; zone 9 has no shift.
    const Case cases[] = {
        {0, 1704067200},  {40, 1704067200},  // out of range: the empty rule
        {-3, 1704067200},                    // negative, taken unsigned
        {9, 1704067200},  {6, 1704067200 - 6 * 3600}, {19, 1704067200 + 5 * 3600 + 1800},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.zone);
        c.setInputTime(12, 17.0 / 24.0, k.zone);
        host.call(c);  // makes the host fill the call's members
        EXPECT_EQ(sessionNow(c.sc()).value, k.now);
    }
    // Once set, the alternate clock wins over host.now, so the result moves 60 seconds on.
    host.alternateNow = hostDateTimeFromUnix(UnixSeconds{1704067200 + 60});
    c.setInputTime(12, 17.0 / 24.0, 0);
    host.call(c);
    EXPECT_EQ(sessionNow(c.sc()).value, 1704067260);
}

TEST(SessionSecondsTest, FromHostDateTime) {
    // 2024-01-01 00:00:00 is 45292 days after 1899-12-30.
    EXPECT_EQ(sessionSecondsFromHostDateTime(int64_t{45292} * 86'400'000'000).value, 1704067200);
    // Part seconds are cut, not rounded: 1,999,999 microseconds past midnight count as 1 second.
    EXPECT_EQ(sessionSecondsFromHostDateTime(int64_t{45292} * 86'400'000'000 + 1'999'999).value,
              1704067201);
    // Day 25569 is 1970-01-01, where Unix time is 0.
    EXPECT_EQ(sessionSecondsFromHostDateTime(int64_t{25569} * 86'400'000'000).value, 0);
}

}  // namespace
}  // namespace korvel::veskar::testing
