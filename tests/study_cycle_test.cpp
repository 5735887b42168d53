// The whole call cycle through the host: evaluation, alerts, the state file across restarts and
// charts, outputs, breach lines and the paint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "interface/windows_headers.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "settings/registration.h"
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
    EXPECT_EQ(s->stored.levelAlerted[RuleId::DailyLoss], 1);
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

struct SevereAlertCase {
    const char* name;
    double dailyLimit;
    double drawdownAmount;
    double open;         // the open loss jumps from -300 to this in one update
    const char* raised;  // start of the body of the one alert raised
};

TEST_F(StudyCycleTest, TheOneAlertOfACallIsItsMostSevereNewLevel) {
    const SevereAlertCase cases[] = {
        {"daily BREACHED, drawdown WARNING", 1000, 2000, -1600, "Daily loss BREACHED"},
        {"drawdown CRITICAL, daily WARNING", 1200, 1000, -950, "Drawdown CRITICAL"},
        {"both WARNING: the drawdown text", 1000, 1000, -750, "Drawdown WARNING"},
    };
    for (const SevereAlertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = std::string("SEV-") + std::to_string(&c - cases);
        sim::Chart& chart = addChart(account, 50000);
        chart.setInputDouble(4, c.dailyLimit);
        chart.setInputDouble(7, c.drawdownAmount);
        chart.position = ChartPosition{2, 0, 0, 0};
        host.accounts[account].openProfitLoss = -300;
        settleAndEvaluate(chart);
        host.clearRecords();

        host.accounts[account].openProfitLoss = c.open;
        settleAndEvaluate(chart);

        // Both new levels are logged, daily first; the alert carries the more severe one.
        const std::vector<std::string> lines = host.messagesOf(chart.index());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].find("Veskar | " + account + " | Daily loss "), 0u) << lines[0];
        EXPECT_EQ(lines[1].find("Veskar | " + account + " | Drawdown "), 0u) << lines[1];
        ASSERT_EQ(host.alerts().size(), 1u);
        const std::string& raised = host.alerts()[0].text;
        EXPECT_EQ(raised.find("Veskar | " + account + " | " + c.raised), 0u) << raised;
        EXPECT_TRUE(raised == lines[0] || raised == lines[1]) << raised;
    }
}

// A chart whose last evaluation was on an earlier trade day saves at its last call; the later
// day that another chart wrote meanwhile must survive it.
TEST_F(StudyCycleTest, AClosingSaveNeverMovesTheTradeDayBack) {
    sim::Chart& chart0 = addChart();
    sim::Chart& chart1 = host.addChart();
    chart1.tradeAccount = "TR-55021";
    settleAndEvaluate(chart0);
    settleAndEvaluate(chart1);

    // Chart 1 sees the balance rise; the second rise is within 5 seconds, so it stays unsaved.
    host.accounts["TR-55021"].cashBalance = 50100;
    advanceSeconds(1);
    settleAndEvaluate(chart1);
    host.accounts["TR-55021"].cashBalance = 50200;
    advanceSeconds(1);
    settleAndEvaluate(chart1);
    ASSERT_TRUE(state(chart1)->dirty);

    // Only chart 0 runs into the next trade day and loses 850 of the 1,000 limit.
    host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + 11 * 3600 + 1800});
    settleAndEvaluate(chart0);
    host.accounts["TR-55021"].cashBalance = 49350;
    settleAndEvaluate(chart0);
    ASSERT_EQ(panel(chart0).lines.at(0).status, "WARNING");

    // The host restarts: chart 1's last call saves its day-old values.
    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    const std::string text = fileText(stateFolder() / "TR-55021.state");
    EXPECT_NE(text.find("day=19724;"), std::string::npos) << text;
    EXPECT_NE(text.find("dsb=50200000000;"), std::string::npos) << text;
    EXPECT_NE(text.find("rd=1;"), std::string::npos) << text;

    host.accounts["TR-55021"].cashBalance = 48950;
    settleAndEvaluate(chart0);
    settleAndEvaluate(chart1);
    int newSessions = 0;
    for (const sim::LogEntry& entry : host.messageLog()) {
        newSessions += entry.text.find("New session 2024-01-03") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(newSessions, 1);
    EXPECT_EQ(messages(0).back(),
              "Veskar | TR-55021 | Daily loss BREACHED | used 1,250.00 of 1,000.00 (125%) | "
              "read-only, nothing was closed");
    EXPECT_EQ(panel(chart1).lines.at(0).status, "BREACHED");
    EXPECT_EQ(state(chart1)->stored.sessionStartBalance, 50200);
}

// Another writer in the middle of its save: the temporary file held the way a save holds it.
class OtherWriter {
  public:
    explicit OtherWriter(const std::filesystem::path& temporary) {
#ifdef _WIN32
        handle_ = CreateFileW(temporary.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
    }
    ~OtherWriter() {
#ifdef _WIN32
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
#else
        if (fd_ >= 0) {
            close(fd_);
        }
#endif
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    bool held() const {
        return held_;
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

TEST_F(StudyCycleTest, ASaveThatMetAnotherWriterIsTriedAgainAtTheNextCall) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    const std::filesystem::path file = stateFolder() / "TR-55021.state";
    const std::string writeLine = "Veskar | could not write " + testing::utf8Of(file);
    auto writeLines = [&] {
        const std::vector<std::string> lines = messages();
        return std::count(lines.begin(), lines.end(), writeLine);
    };
    {
        OtherWriter other(file.string() + ".tmp");
        ASSERT_TRUE(other.held());
        // A periodic save falls due and meets the other writer: reported once, kept in memory.
        advanceSeconds(6);
        host.accounts["TR-55021"].cashBalance = 50100;
        settleAndEvaluate(c);
        EXPECT_TRUE(state(c)->dirty);
        EXPECT_EQ(writeLines(), 1);
        // Tried again at each call while the other writer holds on, without a second report.
        advanceSeconds(1);
        host.call(c);
        EXPECT_TRUE(state(c)->dirty);
        EXPECT_EQ(writeLines(), 1);
        EXPECT_NE(fileText(file).find("last=50000000000;"), std::string::npos);
    }
    // The other writer is done; the next call saves, well within 5 seconds of the last attempt.
    advanceSeconds(1);
    host.call(c);
    EXPECT_FALSE(state(c)->dirty);
    EXPECT_NE(fileText(file).find("last=50100000000;"), std::string::npos) << fileText(file);
    EXPECT_EQ(writeLines(), 1);
}

// The largest amounts the study accepts are stored exactly and come back after a restart.
TEST_F(StudyCycleTest, LargestAcceptedAmountsSurviveARestartExactly) {
    sim::Chart& c = addChart("BIG-1", 1e12);
    host.accounts["BIG-1"].openProfitLoss = 1e12;
    settleAndEvaluate(c);
    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    host.accounts["BIG-1"].openProfitLoss = 0;
    settleAndEvaluate(c);
    for (const std::string& line : messages()) {
        EXPECT_EQ(line.find("could not be read"), std::string::npos) << line;
    }
    const StoredValues& stored = state(c)->stored;
    EXPECT_EQ(stored.accountSize, 1e12);
    EXPECT_EQ(stored.sessionStartBalance, 1e12);
    EXPECT_EQ(stored.highestEquity, 2e12);
    EXPECT_EQ(stored.lastBalance, 1e12);
}

TEST_F(StudyCycleTest, NewTradeDayAtTheSessionReset) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    host.accounts["TR-55021"].cashBalance = 50600;
    settleAndEvaluate(c);
    // 17:30 in Chicago: the session of 2024-01-03 has begun.
    host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + 11 * 3600 + 1800});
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

// The panel's countdown is the time left on the host's clock, also on the days the session
// zone skips or repeats an hour: each case is a chart evaluated at these moments in turn.
TEST_F(StudyCycleTest, ResetCountdownCountsTheTimeLeft) {
    struct Moment {
        int64_t unix;
        const char* countdown;
    };
    struct Case {
        const char* name;
        double resetHours;
        int32_t zone;  // 6 America/Chicago, 25 Australia/Sydney
        std::vector<Moment> moments;
    };
    const Case cases[] = {
        {"02:30 does not exist on 2024-03-10: at 01:30 CST the day begins at 03:00 CDT",
         2.5,
         6,
         {{1710055800, "Resets in 30m"}}},
        {"the repeated hour of 2024-04-07, the day begun at 02:30 AEDT, then 02:10 AEST",
         2.5,
         25,
         {{1712418000, "Resets in 24h 50m"}, {1712419800, "Resets in 24h 20m"}}},
        {"a chart started at 02:10 AEST, its day begins at 02:30 AEST",
         2.5,
         25,
         {{1712419800, "Resets in 20m"}}},
        {"17:00 on 2024-03-09, a day of 23 hours", 17, 6, {{1710025200, "Resets in 23h 0m"}}},
        {"17:00 on 2024-11-02, a day of 25 hours", 17, 6, {{1730584800, "Resets in 25h 0m"}}},
        {"01:30 on 2024-11-03, first CDT, then CST",
         17,
         6,
         {{1730615400, "Resets in 16h 30m"}, {1730619000, "Resets in 15h 30m"}}},
        {"an ordinary day", 17, 6, {{kNoonUnix, "Resets in 11h 0m"}}},
    };
    int account = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim::Chart& c = addChart("TR-" + std::to_string(++account));
        c.setInputTime(kInputSessionReset, k.resetHours / 24, k.zone);
        for (const Moment& m : k.moments) {
            host.now = hostDateTimeFromUnix(UnixSeconds{m.unix});
            settleAndEvaluate(c);
            EXPECT_EQ(panel(c).resetCountdown, m.countdown) << m.unix;
        }
    }
}

// An account name holding a line break or another control byte leaves every Message Log line
// and alert on one line, the name written as the state file writes it (%0A): the lines the
// engine writes, the settings problem of the call's gate and the store's lines alike.
TEST_F(StudyCycleTest, ControlBytesOfAnAccountNameAreEscapedOnEveryLine) {
    struct Case {
        std::string account;
        std::string shown;
    };
    const Case cases[] = {
        {"TR\n55021", "TR%0A55021"},
        {"TR\r\n1", "TR%0D%0A1"},
        {"\tA\x7F", "%09A%7F"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        const size_t alertsBefore = host.alerts().size();
        sim::Chart& c = addChart(k.account, 50000);
        c.setInputDouble(11, 50000);
        settleAndEvaluate(c);
        host.accounts[k.account].cashBalance = 49250;
        settleAndEvaluate(c);
        c.setInputDouble(4, -1);  // a daily loss limit below 0
        host.call(c);
        c.setInputDouble(4, 1000);
        c.setInputInt(kInputResetStored, 1);
        settleAndEvaluate(c);
        host.lastCall(c);
        for (const auto& entry : std::filesystem::directory_iterator(stateFolder())) {
            std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "junk";
        }
        sim::Chart& again = addChart(k.account, 49250);
        settleAndEvaluate(again);

        std::vector<std::string> lines = messages(c.index());
        const std::vector<std::string> later = messages(again.index());
        lines.insert(lines.end(), later.begin(), later.end());
        for (size_t i = alertsBefore; i < host.alerts().size(); ++i) {
            lines.push_back(host.alerts()[i].text);
        }
        const std::string prefix = "Veskar | " + k.shown + " | ";
        const std::vector<std::string> expectedStarts = {
            prefix + "Equity source: account data",
            prefix + "Started for trade date 2024-01-02",
            prefix + "Daily loss WARNING | used 750.00",
            prefix + "Daily loss limit must be 0 (off) or positive.",
            prefix + "stored values reset",
            prefix + "stored values could not be read, starting fresh",
        };
        for (const std::string& start : expectedStarts) {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind(start, 0) == 0;
            })) << start;
        }
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find_first_of("\r\n\t\x7F"), std::string::npos) << line;
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        }
    }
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

// Reset 01:30 America/Chicago on the night daylight saving ends, 2024-11-03, when the wall
// clock passes 01:30 twice. The trade day of 2024-11-04 began at 01:35 CDT, went back to
// 2024-11-03 at 01:05 CST and forward again at 01:35 CST with a start balance of 48,900.00:
// 1,100 lost that day and no breach. A clock set back by a day keeps to its own day apart from
// the later one, and starts no session for it.
TEST_F(StudyCycleTest, AResetInsideTheRepeatedHourStartsTheDayOnce) {
    struct Step {
        const char* utc;
        double balance;
        bool restart = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> sessions;  // the "New session" dates, in order
        bool breached;
    };
    const std::vector<Step> fallBack = {
        {"2024-11-03T05:30:00Z", 50000},  // 00:30 CDT
        {"2024-11-03T06:35:00Z", 50000},  // 01:35 CDT: the new trade day
        {"2024-11-03T06:50:00Z", 49200}, {"2024-11-03T07:05:00Z", 49200},  // 01:05 CST
        {"2024-11-03T07:20:00Z", 48900}, {"2024-11-03T07:35:00Z", 48900},  // 01:35 CST
    };
    std::vector<Step> restarted = fallBack;
    restarted[3].restart = true;
    const Case cases[] = {
        {"daylight saving ends", fallBack, {"2024-11-04"}, true},
        {"restart in the repeated hour", restarted, {"2024-11-04"}, true},
        {"clock set back a day",
         {{"2024-11-06T07:00:00Z", 50000}, {"2024-11-05T07:00:00Z", 50000}},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = "DST" + std::to_string(host.chartCount());
        const int32_t index = host.chartCount();
        addChart(account, 50000).setInputTime(kInputSessionReset, 1.5 / 24, 6);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.utc);
            if (step.restart) {
                std::string error;
                ASSERT_TRUE(host.restart(error)) << error;
            }
            ASSERT_TRUE(sim::parseIsoDateTime(step.utc, host.now));
            host.accounts[account].cashBalance = step.balance;
            settleAndEvaluate(host.chart(index));
        }
        std::vector<std::string> sessions;
        bool breached = false;
        for (const std::string& line : messages(index)) {
            const size_t at = line.find("New session ");
            if (at != std::string::npos) {
                sessions.push_back(line.substr(at + 12, 10));
            }
            breached =
                breached || line.find("Daily loss BREACHED | used 1,100.00") != std::string::npos;
        }
        EXPECT_EQ(sessions, c.sessions);
        EXPECT_EQ(breached, c.breached);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
