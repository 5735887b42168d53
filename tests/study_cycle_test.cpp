// The whole call cycle through the host: evaluation, alerts, the state file across restarts and
// charts, outputs, breach lines and the paint.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

using StudyCycleTest = StudyFixture;

constexpr const char* kStarted =
    "Veskar | TR-55021 | Started for trade date 2024-01-02 | session start balance 50,000.00 "
    "(estimated) | account size 50,000.00";
constexpr const char* kWarning =
    "Veskar | TR-55021 | Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00";

TEST_F(StudyCycleTest, RoadOfOneLosingTrade) {
    sim::Chart& c = addChart();
    c.setInputInt(15, 5);  // alert sound 5 plays host sound 4
    settleAndEvaluate(c);
    ASSERT_EQ(messages().back(), kStarted);

    // The service reports the loss: the first call that sees it ends at the settle gate.
    host.accounts["TR-55021"].cashBalance = 49250;
    host.call(c);
    EXPECT_TRUE(host.alerts().empty());
    EXPECT_EQ(messages().back(), kStarted);

    host.call(c);
    ASSERT_EQ(host.alerts().size(), 1u);
    EXPECT_EQ(host.alerts()[0].sound, 4);
    EXPECT_EQ(host.alerts()[0].text, kWarning);
    EXPECT_EQ(messages().back(), kWarning);
    EXPECT_EQ(panel(c).lines.at(0).status, "WARNING");
    EXPECT_EQ(panel(c).lines.at(0).valueText, "250.00 left");

    // Saved in the same call, within the 5-second spacing, because a new level was alerted.
    EXPECT_EQ(fileText(stateFolder() / "TR-55021.state"),
              "v=1;\nacc=TR-55021;\ninit=1;\nday=19723;\nsize=50000000000;\nsizebal=1;\n"
              "dsb=50000000000;\ndse=50000000000;\ndss=2;\nmanual=0;\nheq=50000000000;\n"
              "hcl=50000000000;\nlast=49250000000;\nledinit=0;\nledbase=0;\nledcum=0;\nrd=1;\n"
              "rdd=0;\n");
    EXPECT_FALSE(state(c)->dirty);
    EXPECT_EQ(c.output(0).values.at(0), 250.0);
    EXPECT_EQ(c.output(1).values.at(0), 1250.0);
    EXPECT_EQ(c.output(2).values.at(0), 48000.0);
}

TEST_F(StudyCycleTest, RestartBringsBackPeaksBaselinesAndAlertedLevels) {
    sim::Chart& c = addChart();
    host.accounts["TR-55021"].openProfitLoss = 400;  // a peak of 50,400
    settleAndEvaluate(c);
    host.accounts["TR-55021"].openProfitLoss = 0;
    host.accounts["TR-55021"].cashBalance = 49250;
    settleAndEvaluate(c);
    ASSERT_EQ(host.alerts().size(), 1u);

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    EXPECT_EQ(c.persistentPointer(kStatePointerSlot), nullptr);

    settleAndEvaluate(c);
    InstanceState* s = state(c);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stored.highestEquity, 50400);
    EXPECT_EQ(s->stored.sessionStartBalance, 50000);
    EXPECT_EQ(s->stored.dailyLevelAlerted, 1);
    // Still WARNING on the same trade day: not alerted again.
    EXPECT_EQ(host.alerts().size(), 1u);
    EXPECT_EQ(panel(c).lines.at(0).status, "WARNING");

    host.accounts["TR-55021"].cashBalance = 49050;
    settleAndEvaluate(c);
    ASSERT_EQ(host.alerts().size(), 2u);
    EXPECT_NE(host.alerts()[1].text.find("Daily loss CRITICAL"), std::string::npos);
}

TEST_F(StudyCycleTest, TwoChartsOnOneAccountKeepTheHigherPeakAndLevel) {
    sim::Chart& a = addChart();
    sim::Chart& b = host.addChart();
    b.tradeAccount = "TR-55021";
    a.position = ChartPosition{1, 300, 0, 0};
    b.position = ChartPosition{1, 100, 0, 0};
    const auto file = stateFolder() / "TR-55021.state";

    // Both bind before either saves; then A saves its peak of 50,300 and B its own 50,100.
    host.call(a);
    host.call(b);
    host.call(a);
    ASSERT_NE(fileText(file).find("heq=50300000000;"), std::string::npos);
    host.call(b);
    EXPECT_NE(fileText(file).find("heq=50300000000;"), std::string::npos);

    // A alerts a level; B's next save keeps it and adds its own higher peak.
    a.position = ChartPosition{1, -750, 0, 0};
    settleAndEvaluate(a);
    ASSERT_NE(fileText(file).find("rd=1;"), std::string::npos);
    b.position = ChartPosition{1, 500, 0, 0};
    advanceSeconds(6);
    settleAndEvaluate(b);
    const std::string text = fileText(file);
    EXPECT_NE(text.find("heq=50500000000;"), std::string::npos) << text;
    EXPECT_NE(text.find("rd=1;"), std::string::npos) << text;
}

TEST_F(StudyCycleTest, NewTradeDayAtTheSessionReset) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    host.accounts["TR-55021"].cashBalance = 50600;
    settleAndEvaluate(c);
    // 17:30 in Chicago: the session of 2024-01-03 has begun.
    host.now = sim::hostDateTimeFromUnix(kNoonUnix + 11 * 3600 + 1800);
    settleAndEvaluate(c);
    EXPECT_EQ(messages().back(),
              "Veskar | TR-55021 | New session 2024-01-03 | start balance 50,600.00 | highest "
              "close 50,600.00");
    // The end-of-day floor follows the closing balance, stopped at the account size.
    EXPECT_EQ(c.output(2).values.at(0), 48600.0);
    EXPECT_NE(fileText(stateFolder() / "TR-55021.state").find("day=19724;"), std::string::npos);
}

TEST_F(StudyCycleTest, BreachLinesFollowThePositionAndGoAtANewBinding) {
    sim::Chart& c = addChart();
    c.position = ChartPosition{2, 0, 0, 0};
    c.price = 100;
    settleAndEvaluate(c);
    ASSERT_EQ(c.drawings().size(), 2u);
    const int32_t dailyLine = c.persistentInt(2);
    const int32_t floorLine = c.persistentInt(3);
    ASSERT_GT(dailyLine, 0);
    ASSERT_GT(floorLine, 0);
    const DrawingRequest& daily = c.drawings().at(dailyLine).request;
    EXPECT_EQ(c.drawings().at(dailyLine).label, "Daily limit");
    EXPECT_EQ(daily.price, 90.0);  // 1,000 left at 50 per point for 2 contracts
    EXPECT_EQ(daily.colour, 0x54B5F2u);
    EXPECT_EQ(daily.lineWidth, 2);
    EXPECT_EQ(c.drawings().at(floorLine).label, "Drawdown floor");
    EXPECT_EQ(c.drawings().at(floorLine).request.price, 80.0);

    // The price moves: the same lines move.
    c.price = 101;
    settleAndEvaluate(c);
    EXPECT_EQ(c.persistentInt(2), dailyLine);
    EXPECT_EQ(c.drawings().at(dailyLine).request.price, 91.0);

    // Another account is bound: both lines go.
    host.accounts["TR-2"] = sim::AccountInfo{60000, 0, false, std::nullopt};
    c.setInputText(0, "TR-2");
    host.call(c);
    EXPECT_TRUE(c.drawings().empty());
    EXPECT_EQ(c.persistentInt(2), 0);
    EXPECT_EQ(c.persistentInt(3), 0);
}

TEST_F(StudyCycleTest, PaintDrawsTheLastPublishedPanel) {
    sim::Chart& c = addChart();
    host.paint(c);  // before any call: no callback, nothing drawn
    EXPECT_TRUE(c.paintOps().empty());
    settleAndEvaluate(c);
    host.paint(c);
    const auto& ops = c.paintOps();
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(ops[ops.size() - 4].name, "endPaintA");
    EXPECT_EQ(ops[ops.size() - 1].name, "endPaintD");
    std::vector<std::string> texts;
    for (const sim::DrawOp& op : ops) {
        if (op.name == "drawTextAt") {
            texts.push_back(op.text);
        }
    }
    const std::vector<std::string> expected = {
        "VESKAR",
        "TR-55021 | account data",
        "Daily loss",
        "OK",
        "1,000.00 left",
        "used 0.00 of 1,000.00 (0%)",
        "Drawdown",
        "OK",
        "2,000.00 left",
        "floor 48,000.00, end-of-day trailing, stops at 50,000.00",
        "Equity 50,000.00   Balance 50,000.00   Open P&L 0.00",
        "Resets in 11h 0m",
        "Session start estimated: enter it if you traded earlier today",
        "Account size taken from the balance",
    };
    EXPECT_EQ(texts, expected);
}

TEST_F(StudyCycleTest, LedgerLinesThroughTheLibrary) {
    sim::Chart& c = host.addChart();
    c.tradeAccount = "LED-1";  // the service reports no balance for it
    c.setInputDouble(3, 50000);
    c.position = ChartPosition{0, 0, 800, 0};
    settleAndEvaluate(c);
    c.position = ChartPosition{0, 0, 1600, 0};
    settleAndEvaluate(c);
    c.position = ChartPosition{0, 0, 0, 0};  // the user cleared the trade statistics
    settleAndEvaluate(c);
    c.setInputDouble(3, 100000);
    settleAndEvaluate(c);
    c.setInputDouble(11, 49500);
    settleAndEvaluate(c);
    const std::vector<std::string> expected = {
        "Veskar | LED-1 | Equity source: chart symbol (the trading service reports no account "
        "balance)",
        "Veskar | LED-1 | Started for trade date 2024-01-02 | session start balance 50,000.00 | "
        "account size 50,000.00",
        "Veskar | LED-1 | Trade statistics were cleared | balance continues from 50,800.00",
        "Veskar | LED-1 | Account size changed from 50,000.00 to 100,000.00",
        "Veskar | LED-1 | Session start balance entered: 49,500.00",
    };
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(panel(c).accountLine, "LED-1 | chart symbol");
}

TEST_F(StudyCycleTest, DrawdownAlertLinesThroughTheLibrary) {
    sim::Chart& c = addChart();
    c.setInputInt(2, 3);  // static drawdown
    c.setInputDouble(3, 50000);
    c.setInputDouble(4, 0);  // daily rule off
    settleAndEvaluate(c);
    host.accounts["TR-55021"].cashBalance = 48600;
    settleAndEvaluate(c);
    host.accounts["TR-55021"].cashBalance = 47950;
    settleAndEvaluate(c);
    const std::vector<std::string> expected = {
        "Veskar | TR-55021 | Equity source: account data (cash balance 50,000.00 reported)",
        "Veskar | TR-55021 | Started for trade date 2024-01-02 | session start balance 50,000.00 "
        "(estimated) | account size 50,000.00",
        "Veskar | TR-55021 | Drawdown WARNING | left 600.00 of 2,000.00 | equity 48,600.00 | "
        "floor 48,000.00",
        "Veskar | TR-55021 | Drawdown BREACHED | equity 47,950.00 <= floor 48,000.00 | "
        "read-only, nothing was closed",
    };
    EXPECT_EQ(messages(), expected);
    ASSERT_EQ(host.alerts().size(), 2u);
    EXPECT_EQ(host.alerts()[1].text, expected[3]);
    EXPECT_EQ(panel(c).lines.at(0).status, "OFF");
    EXPECT_EQ(panel(c).lines.at(1).valueText, "floor reached");
    EXPECT_EQ(panel(c).notes.back(), "Read-only: this study never closes positions");
}

TEST_F(StudyCycleTest, DamagedStateFileStartsFreshAndIsReplaced) {
    std::filesystem::create_directories(stateFolder());
    {
        std::ofstream out(stateFolder() / "TR-55021.state", std::ios::binary);
        out << "v=2;\nacc=TR-55021;\n";
    }
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    EXPECT_EQ(messages().at(0),
              "Veskar | TR-55021 | stored values could not be read, starting fresh");
    EXPECT_EQ(fileText(stateFolder() / "TR-55021.state").substr(0, 19), "v=1;\nacc=TR-55021;\n");
}

}  // namespace
}  // namespace korvel::veskar::testing
