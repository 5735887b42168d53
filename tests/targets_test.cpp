// The evaluation's targets through the host: each figure's rule, the panel row, the alerts and
// log lines, a restart, two charts on one account and the settings messages.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "settings/registration.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

// Runs the target settings through the built study and checks what a trader and a restarted chart
// would see. Targets fills the inputs, and play turns a list of moments into clock, balance and
// position, calling each chart twice per moment so that the second call evaluates. The tests then
// read the results from the panel row, the log lines, the alerts and the state file. The figure
// table drives one parameterized test, while the other tests follow longer courses across
// roll-overs, resets, restarts and two charts. The clock position is kept between calls of play,
// so a test can stop, change something and go on.
constexpr const char* kPrefix = "Veskar | TR-55021 | ";

// The tests fill this by position, so the field order matters: {3000, 0, 40} is a profit of 3,000,
// no minimum days and a best-day share of 40 percent. A part left at 0 is off.
struct Targets {
    double profit = 0;
    int32_t minimumDays = 0;
    float bestDayPercent = 0;
    // Added to the days the study counts itself: 3 entered plus a trade today shows as "days 4 of
    // 3".
    int32_t daysSoFar = 0;
    // Stands in for a best day the study did not see: 1,000 at a 40 percent share needs 1,000 /
    // 0.40 = 2,500.
    double bestDaySoFar = 0;
};

// One evaluated moment: the trade day (0 is 2024-01-02) and what the account shows then.
struct Moment {
    // A day's step from 12:00 UTC crosses one session reset, so a higher number is a later trade
    // day.
    int day;
    double balance;
    // Anything but 0 makes the day a traded one even when the balance has not moved.
    double quantity = 0;
};

class TargetsTest : public StudyFixture {
  protected:
    // Account size 50,000 with the default loss rules (daily 1,000, end-of-day trailing 2,000).
    sim::Chart& targetChart(const Targets& t, const std::string& account = "TR-55021") {
        // The 50,000 set here is replaced by the first moment's balance before the chart is first
        // called. A case that starts at 52,300 therefore has 52,300 as its day's start.
        sim::Chart& c = addChart(account, 50000);
        setTargets(c, t);
        return c;
    }

    static void setTargets(sim::Chart& c, const Targets& t) {
        // The size is entered rather than taken from the balance, so profit is measured from
        // 50,000 whatever the first moment shows. A run from 52,300 to 53,800 has a profit of
        // 3,800, of which 1,500 is today's.
        c.setInputDouble(kInputAccountSize, 50000);
        c.setInputDouble(kInputProfitTarget, t.profit);
        c.setInputInt(kInputMinimumTradingDays, t.minimumDays);
        c.setInputFloat(kInputBestDayPercent, t.bestDayPercent);
        c.setInputInt(kInputTradingDaysSoFar, t.daysSoFar);
        c.setInputDouble(kInputBestDaySoFar, t.bestDaySoFar);
    }

    // Each moment a minute after the last one on its day, the day's first at 12:00 UTC.
    void play(const std::vector<sim::Chart*>& charts, const std::vector<Moment>& moments) {
        for (const Moment& m : moments) {
            // A later call of play on the same day goes on with the next minute, so the clock does
            // not jump back to noon; only a change of day restarts the minutes.
            if (m.day != day_) {
                day_ = m.day;
                minute_ = 0;
            }
            // The clock is set before the charts are called, so a roll-over is seen together with
            // the new moment's balance. Day 1, minute 1 gives 1704196800 + 86400 + 60 =
            // 1704283260.
            host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + day_ * 86400 + minute_ * 60});
            ++minute_;
            // The charts are called in the order given, each finishing its evaluation before the
            // next starts. The first one therefore closes a day and meets a new target state
            // before the others.
            for (sim::Chart* c : charts) {
                host.accounts[*c->tradeAccount].cashBalance = m.balance;
                c->position = ChartPosition{m.quantity, 0, 0, 0};
                settleAndEvaluate(*c);
            }
        }
    }

    // The target's row of the chart's panel, or nullptr.
    const PanelLine* targetRow(sim::Chart& c) {
        // The row is found by its label because it is absent when all targets are off. The pointer
        // leads into the chart's own panel, so fetch it again after another call or a restart.
        for (const PanelLine& line : panel(c).lines) {
            if (line.label == "Target") {
                return &line;
            }
        }
        return nullptr;
    }

    // The bodies of the targets' log lines of a chart, in order.
    std::vector<std::string> targetLines(int32_t chart = 0) const {
        std::vector<std::string> bodies;
        for (const std::string& line : messages(chart)) {
            const std::string body = line.substr(std::string(kPrefix).size());
            // rfind with position 0 can match only at the start of the text, which makes these
            // prefix tests. Start lines and loss lines are dropped, and so are lines of accounts
            // other than TR-55021.
            if (line.rfind(kPrefix, 0) == 0 &&
                (body.rfind("Target ", 0) == 0 || body.rfind("Day closed ", 0) == 0)) {
                bodies.push_back(body);
            }
        }
        return bodies;
    }

    // Covers the alerts of the whole host in the order raised, whereas targetLines reads one
    // chart.
    std::vector<std::string> alertTexts() const {
        std::vector<std::string> texts;
        for (const sim::AlertEntry& a : host.alerts()) {
            texts.push_back(a.text);
        }
        return texts;
    }

  private:
    // No moment uses day -1, so the first one played sets the day.
    int day_ = -1;
    int minute_ = 0;
};

// The row texts are what the panel shows after the last moment, while the log lines cover the
// whole run.
struct FigureCase {
    const char* name;
    Targets targets;
    std::vector<Moment> moments;
    const char* status;
    const char* value;
    const char* detail;
    // An empty list requires that no target line was logged at all.
    std::vector<std::string> lines;  // the targets' log lines, without the prefix
};

const FigureCase kFigureCases[] = {
    {"traded today by a balance a cent from the day's start",
     {0, 3},
     {{0, 50000}, {0, 50000.01}},
     "OPEN",
     "1 of 3 days",
     "days 1 of 3",
     {}},
    {"less than a cent is no trade",
     {0, 3},
     {{0, 50000}, {0, 50000.004}},
     "OPEN",
     "0 of 3 days",
     "days 0 of 3",
     {}},
    {"traded today by an open position",
     {0, 3},
     {{0, 50000}, {0, 50000, 2}},
     "OPEN",
     "1 of 3 days",
     "days 1 of 3",
     {}},
    {"a traded day is counted at its roll-over",
     {0, 3},
     {{0, 50000}, {0, 50300}, {1, 50300}},
     "OPEN",
     "1 of 3 days",
     "days 1 of 3",
     {"Day closed 2024-01-02 | profit 300.00 | trading days 1"}},
    {"a day without a trade is not counted",
     {0, 3, 0, 2},
     {{0, 50000}, {1, 50000}, {2, 50000}},
     "OPEN",
     "2 of 3 days",
     "days 2 of 3",
     {"Day closed 2024-01-02 | profit 0.00 | trading days 2",
      "Day closed 2024-01-03 | profit 0.00 | trading days 2"}},
    {"best day entered",
     {0, 0, 40, 0, 1000},
     {{0, 50000}},
     "OPEN",
     "2,500.00 to go",
     "profit 0.00 of 2,500.00 (raised), best day 1,000.00",
     {}},
    {"best day counted at a roll-over, above today's",
     {0, 0, 40},
     {{0, 50000}, {0, 50800}, {1, 50800}, {1, 50900}},
     "OPEN",
     "1,100.00 to go",
     "profit 900.00 of 2,000.00 (raised), best day 800.00 (88%)",
     // Day 1 raised the target from nothing; day 2's 100 is within the best day.
     {"Target raised by the best day | best day 800.00 needs a profit of 2,000.00 (at most 40%)",
      "Day closed 2024-01-02 | profit 800.00 | trading days 1"}},
    {"best day today raises the target",
     {3000, 0, 40},
     {{0, 50000}, {0, 51500}},
     "OPEN",
     "2,250.00 to go",
     "profit 1,500.00 of 3,750.00 (raised), best day 1,500.00 (100%)",
     {"Target raised by the best day | best day 1,500.00 needs a profit of 3,750.00 (at most "
      "40%)"}},
    {"a best day within its share leaves the target",
     {3000, 0, 40},
     {{0, 50000}, {0, 51000}},
     "OPEN",
     "2,000.00 to go",
     "profit 1,000.00 of 3,000.00, best day 1,000.00 (100%)",
     {}},
    {"reached by the profit",
     {1000},
     {{0, 50000}, {0, 51000}},
     "REACHED",
     "target reached",
     "profit 1,000.00 of 1,000.00",
     {"Target REACHED | profit 1,000.00 of 1,000.00"}},
    {"open profit does not count",
     {1000},
     {{0, 50000}, {0, 50500, 1}},
     "OPEN",
     "500.00 to go",
     "profit 500.00 of 1,000.00",
     {}},
    {"reached by the days",
     {0, 2},
     {{0, 50000}, {0, 50100}, {1, 50100}, {1, 50050}},
     "REACHED",
     "target reached",
     "days 2 of 2",
     {"Day closed 2024-01-02 | profit 100.00 | trading days 1", "Target REACHED | days 2 of 2"}},
    {"the profit held, the days still short",
     {1000, 3},
     {{0, 50000}, {0, 51000}},
     "OPEN",
     "1 of 3 days",
     "profit 1,000.00 of 1,000.00, days 1 of 3",
     {}},
    {"every part, raised and reached",
     {3000, 3, 40, 3},
     {{0, 52300}, {0, 53800}},
     "REACHED",
     "target reached",
     "profit 3,800.00 of 3,750.00 (raised), days 4 of 3, best day 1,500.00 (39.5%)",
     {"Target raised by the best day | best day 1,500.00 needs a profit of 3,750.00 (at most "
      "40%)",
      "Target REACHED | profit 3,800.00 of 3,750.00 (raised) | days 4 of 3 | best day 1,500.00 "
      "(39.5%)"}},
    {"reached with every part within its share",
     {3000, 5, 40, 5},
     {{0, 51850}, {0, 53050}},
     "REACHED",
     "target reached",
     "profit 3,050.00 of 3,000.00, days 6 of 5, best day 1,200.00 (39.3%)",
     {"Target REACHED | profit 3,050.00 of 3,000.00 | days 6 of 5 | best day 1,200.00 (39.3%)"}},
    {"only a best-day share, no profit yet",
     {0, 0, 30},
     {{0, 50000}},
     "OPEN",
     "0.00 to go",
     "profit 0.00 of 0.00, best day 0.00",
     {}},
};

// TargetsTest already derives from the test base, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class TargetFigureTest : public TargetsTest, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(TargetFigureTest, FollowsItsRule) {
    const FigureCase& fc = GetParam();
    sim::Chart& c = targetChart(fc.targets);
    play({&c}, fc.moments);

    const PanelLine* row = targetRow(c);
    // Stops the test here when the row is missing, since the checks below read through the
    // pointer.
    ASSERT_NE(row, nullptr);
    // Daily loss, drawdown and target: the first two keep their rows beside the new one.
    EXPECT_EQ(panel(c).lines.size(), 3u);
    EXPECT_EQ(row->status, fc.status);
    EXPECT_EQ(row->valueText, fc.value);
    EXPECT_EQ(row->detail, fc.detail);
    // REACHED is drawn in the OK level's colour; OPEN has no level, like an OFF row.
    EXPECT_EQ(row->hasLevel, std::string(fc.status) == "REACHED");
    // The level is OK in both states, so hasLevel alone tells whether it applies.
    EXPECT_EQ(row->level, AlertLevel::OK);
    EXPECT_EQ(targetLines(), fc.lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetFigureTest, ::testing::ValuesIn(kFigureCases),
                         [](const ::testing::TestParamInfo<FigureCase>& named) {
                             std::string name;
                             for (const char* c = named.param.name; *c != '\0'; ++c) {
                                 // Test names cannot hold spaces or commas, so these become '_'.
                                 // Two case names that differ only in such characters would
                                 // collide. The cast is needed because isalnum is undefined for
                                 // negative char values.
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                                                                             : '_');
                             }
                             return name;
                         });

TEST_F(TargetsTest, ReachedIsToldOncePerEvaluationUntilAReset) {
    sim::Chart& c = targetChart({1000});
    // The target is reached at 51,000, lost at 50,500 and reached again at 51,200, then held into
    // the next trade day. Only the first crossing may raise an alert.
    play({&c}, {{0, 50000}, {0, 51000}, {0, 50500}, {0, 51200}, {1, 51200}, {1, 51500}});
    const std::string reached =
        std::string(kPrefix) + "Target REACHED | profit 1,000.00 of 1,000.00";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{reached});
    EXPECT_EQ(targetRow(c)->status, "REACHED");

    // A reset forgets that it was told: the target, still reached, is told again.
    c.setInputInt(kInputResetStored, 1);
    // Goes on at the next minute of day 1. The profit in the new alert is still measured from the
    // entered 50,000, hence 1,600.
    play({&c}, {{1, 51600}});
    ASSERT_EQ(host.alerts().size(), 2u);
    EXPECT_EQ(host.alerts().back().text,
              std::string(kPrefix) + "Target REACHED | profit 1,600.00 of 1,000.00");
}

// Reached on 2024-01-03, short again the next day: the row keeps the moment, and the day is
// stored (once: a later reach does not move it), also through a restart.
TEST_F(TargetsTest, AReachLostAgainKeepsItsDay) {
    sim::Chart& c = targetChart({1000});
    play({&c}, {{0, 50000}, {1, 50000}, {1, 51000}, {2, 51000}, {2, 50970.72}});
    EXPECT_EQ(targetRow(c)->status, "OPEN");
    EXPECT_EQ(targetRow(c)->valueText, "29.28 to go");
    EXPECT_EQ(targetRow(c)->detail, "reached 2024-01-03, now 29.28 short");
    const std::string file = fileText(stateFolder() / "TR-55021.state");
    EXPECT_NE(file.find("\ntrd=19724;\n"), std::string::npos) << file;

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    play({&host.chart(0)}, {{2, 50960.72}, {3, 50960.72}, {3, 51100}});
    EXPECT_EQ(targetRow(host.chart(0))->status, "REACHED");
    EXPECT_NE(fileText(stateFolder() / "TR-55021.state").find("\ntrd=19724;\n"), std::string::npos);
    play({&host.chart(0)}, {{4, 51100}, {4, 50900}});
    EXPECT_EQ(targetRow(host.chart(0))->detail, "reached 2024-01-03, now 100.00 short");
}

// The study's outputs of the targets follow the panel's row: a profit target of 1,000 and a best
// day of at most 40 % (+600 raises it to 1,500, +1,000 to 2,500), a reach at 2,600 and a loss of
// 200 the day after. With the targets off the four outputs hold 0; the levels are the rules'.
TEST_F(TargetsTest, OutputsFollowTheTargetsRow) {
    sim::Chart& on = targetChart({1000, 0, 40});
    sim::Chart& off = targetChart({}, "TR-OFF");
    struct Step {
        std::vector<Moment> moments;
        double state, target, days, best;
        const char* status;
    };
    const Step steps[] = {
        {{{0, 50000}, {1, 50000}, {1, 50600}}, 0, 1500, 1, 600, "OPEN"},
        {{{2, 50600}, {2, 51600}}, 0, 2500, 2, 1000, "OPEN"},
        {{{3, 51600}, {3, 52600}}, 1, 2500, 3, 1000, "REACHED"},
        {{{4, 52600}, {4, 52400}}, 0, 2500, 4, 1000, "OPEN"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.status + std::to_string(step.days));
        play({&on, &off}, step.moments);
        EXPECT_EQ(targetRow(on)->status, step.status);
        EXPECT_EQ(on.output(kOutputTargetState).values.at(0), step.state);
        EXPECT_EQ(on.output(kOutputTarget).values.at(0), step.target);
        EXPECT_EQ(on.output(kOutputTradingDays).values.at(0), step.days);
        EXPECT_EQ(on.output(kOutputBestDay).values.at(0), step.best);
        for (int32_t o = kOutputTargetState; o <= kOutputBestDay; ++o) {
            EXPECT_TRUE(off.output(o).written.at(0)) << o;
            EXPECT_EQ(off.output(o).values.at(0), 0.0) << o;
        }
        for (sim::Chart* c : {&on, &off}) {
            EXPECT_EQ(c->output(kOutputDailyLevel).values.at(0), 0.0);
            EXPECT_EQ(c->output(kOutputDrawdownLevel).values.at(0), 0.0);
        }
    }
    // 1,000 lost today: the daily rule BREACHED, the drawdown OK with 1,600 above its floor.
    play({&on, &off}, {{4, 51600}});
    for (sim::Chart* c : {&on, &off}) {
        EXPECT_EQ(c->output(kOutputDailyLevel).values.at(0), 3.0);
        EXPECT_EQ(c->output(kOutputDrawdownLevel).values.at(0), 0.0);
    }
}

// Input 32 counts the days as the programs do: a day with an entry (the default), with any fill,
// or with a closed trade or an open position (the count before the choice). Each case plays its
// moments (day, balance, quantity) and then a quiet day that closes the last one; the counts are
// those of the three choices, read from the trading days' output.
struct CountCase {
    const char* name;
    std::vector<Moment> moments;
    int entry, anyFill, closedOrOpen;
};

const CountCase kCountCases[] = {
    // Opened on day 0, held to day 3, closed there with its balance reported a call later.
    {"one position held over four days",
     {{0, 50000},
      {0, 50000, 1},
      {1, 50000, 1},
      {2, 50000, 1},
      {3, 50000, 1},
      {3, 50000},
      {3, 50300}},
     1,
     2,
     4},
    // Added to on day 1, reduced on day 2, turned short on day 3.
    {"added to, reduced and turned",
     {{0, 50000},
      {0, 50000, 1},
      {1, 50000, 1},
      {1, 50000, 2},
      {2, 50000, 2},
      {2, 50100, 1},
      {3, 50100, 1},
      {3, 50100, -1},
      {3, 50150}},
     3,
     4,
     4},
    // The balance moves while the chart's position does not: a trade of another symbol.
    {"a closed trade of another symbol",
     {{0, 50000}, {0, 50200}, {1, 50200}, {1, 50100, 0}},
     2,
     2,
     2},
    // A position open at the chart's first look may be of an earlier day: no entry.
    {"a position open when the chart first looks", {{0, 50000, 2}, {0, 50000, 2}}, 0, 0, 2},
    // A fill without a move of the balance keeps the next move as its own.
    {"an entry's commission reported late",
     {{0, 50000}, {0, 50000, 1}, {0, 49996, 1}, {1, 49996, 1}, {1, 50096}},
     1,
     2,
     2},
};

// Printed by name: the record's padding is never read.
void PrintTo(const CountCase& c, std::ostream* out) {
    *out << c.name;
}

class TradingDaysCountTest : public TargetsTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TradingDaysCountTest, CountsAsChosen) {
    const CountCase& cc = GetParam();
    std::vector<sim::Chart*> charts;
    const char* accounts[] = {"TR-ENTRY", "TR-FILL", "TR-CLOSED"};
    for (int32_t choice = 0; choice < 3; ++choice) {
        sim::Chart& c = targetChart({0, 20}, accounts[choice]);
        c.setInputInt(kInputTradingDaysCount, choice);
        charts.push_back(&c);
    }
    std::vector<Moment> moments = cc.moments;
    const int quietDay = moments.back().day + 1;
    // A position still open counts the quiet day under the last choice only.
    moments.push_back({quietDay, moments.back().balance, moments.back().quantity});
    play(charts, moments);
    const int expected[] = {cc.entry, cc.anyFill, cc.closedOrOpen};
    for (int32_t choice = 0; choice < 3; ++choice) {
        EXPECT_EQ(charts[choice]->output(kOutputTradingDays).values.at(0), expected[choice])
            << accounts[choice];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TradingDaysCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& named) {
                             std::string name;
                             for (const char ch : std::string(named.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST_F(TargetsTest, ARaiseIsToldOncePerTradeDay) {
    sim::Chart& c = targetChart({3000, 0, 40});
    // On day 0 a best day of 1,500 needs 3,750 and is told; its growth to 1,800 needs 4,500 but
    // stays quiet. Day 1 starts at 51,800, so 53,800 is a gain of 2,000, and 54,000 raises the
    // need once more without an alert.
    play({&c},
         {{0, 50000}, {0, 51500}, {0, 51800}, {1, 51800}, {1, 52800}, {1, 53800}, {1, 54000}});
    const std::string head = std::string(kPrefix) + "Target raised by the best day | best day ";
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{
                  head + "1,500.00 needs a profit of 3,750.00 (at most 40%)",
                  // Day 2: 1,000 is within the best day of 1,800; 2,000 raises it again.
                  head + "2,000.00 needs a profit of 5,000.00 (at most 40%)"}));
    // The row follows each raise even when no alert is given: 2,200 / 0.40 = 5,500, and 2,200 of
    // 4,000 is 55%.
    EXPECT_EQ(targetRow(c)->detail,
              "profit 4,000.00 of 5,500.00 (raised), best day 2,200.00 (55%)");
}

TEST_F(TargetsTest, ANewLossLevelWinsTheCallsAlert) {
    sim::Chart& c = targetChart({0, 2});
    // Day 2's first trade loses 750: daily WARNING, and the second trading day reaches the target.
    play({&c}, {{0, 50000}, {0, 50100}, {1, 50100}, {1, 49350}});
    // The loss is counted from day 2's start balance: 50,100 - 49,350 = 750.
    const std::string warning =
        std::string(kPrefix) + "Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{warning});
    const std::vector<std::string> log = messages();
    ASSERT_GE(log.size(), 2u);
    // Both events are logged in the same call, the loss level first, although only one of them
    // becomes the alert.
    EXPECT_EQ(log[log.size() - 2], warning);
    EXPECT_EQ(log.back(), std::string(kPrefix) + "Target REACHED | days 2 of 2");
}

TEST_F(TargetsTest, CountsAndFlagsSurviveARestart) {
    sim::Chart& c = targetChart({1000, 3, 40});
    // Day 0 closes with a gain of 400 and one trading day; day 1 stands at 300 when the file is
    // read.
    play({&c}, {{0, 50000}, {0, 50400}, {1, 50400}, {1, 50700}});
    const std::string text = fileText(stateFolder() / "TR-55021.state");
    // Amounts are stored in millionths, so 400.00 is written as 400000000. The 300 of the day
    // still running does not change the best day.
    for (const char* entry : {"tdays=1;\n", "tday=1;\n", "best=400000000;\n"}) {
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;
    }
    EXPECT_EQ(text.find("tgt="), std::string::npos);  // a flag at its default is not written

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    sim::Chart& again = host.chart(0);
    // The same balance as before the restart still counts as a traded day, because it is compared
    // with the restored day start of 50,400, not with a new one. One counted day plus today gives
    // 2 of 3.
    play({&again}, {{1, 50700}});
    EXPECT_EQ(targetRow(again)->detail,
              "profit 700.00 of 1,000.00, days 2 of 3, best day 400.00 (57%)");
    // Day 2 opens at 50,700 and gains 300: the profit is 1,000 on the third trading day. The best
    // day of 400 needs exactly 1,000 at 40 percent, so all three parts hold without a raise.
    play({&again}, {{2, 50700}, {2, 51000}});
    EXPECT_EQ(targetRow(again)->status, "REACHED");
    // This restart comes after the target was told, so the told state must come back from the file
    // or the next evaluation would alert again.
    ASSERT_TRUE(host.restart(error)) << error;
    play({&host.chart(0)}, {{2, 51100}});
    EXPECT_EQ(targetRow(host.chart(0))->status, "REACHED");
    // Told once, before the restart.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{std::string(kPrefix) +
                                                     "Target REACHED | profit 1,000.00 of 1,000.00 "
                                                     "| days 3 of 3 | best day 400.00 (40%)"});
}

TEST_F(TargetsTest, TwoChartsOnOneAccountCountOnceAndTellOnce) {
    sim::Chart& first = targetChart({1000, 2});
    sim::Chart& second = host.addChart();
    second.tradeAccount = "TR-55021";
    // The second chart gets the same targets, as both write to the state file of one account.
    setTargets(second, {1000, 2});
    play({&first, &second}, {{0, 50000}, {0, 50300}, {1, 50300}, {1, 50600}, {1, 51000}});

    for (sim::Chart* c : {&first, &second}) {
        // Both charts must show 2 days; if each added the closed day to the shared count, it would
        // be 3.
        EXPECT_EQ(targetRow(*c)->detail, "profit 1,000.00 of 1,000.00, days 2 of 2");
        EXPECT_EQ(targetRow(*c)->status, "REACHED");
    }
    // The first chart closed the day and was first to see the target reached.
    EXPECT_EQ(targetLines(0), (std::vector<std::string>{
                                  "Day closed 2024-01-02 | profit 300.00 | trading days 1",
                                  "Target REACHED | profit 1,000.00 of 1,000.00 | days 2 of 2"}));
    // The second chart logs neither the closed day nor the reached target, since it finds both
    // already recorded.
    EXPECT_EQ(targetLines(1), std::vector<std::string>{});
    EXPECT_EQ(host.alerts().size(), 1u);
    const std::string text = fileText(stateFolder() / "TR-55021.state");
    // The search text fixes the order of the keys as well as their values. The best day is the
    // closed day's 300, not today's 700 (51,000 - 50,300), which is not counted before its
    // roll-over.
    EXPECT_NE(text.find("tdays=1;\ntday=1;\nbest=300000000;\ntgt=1;\n"), std::string::npos) << text;
}

TEST_F(TargetsTest, EachBadValueIsASettingsMessage) {
    struct Case {
        Input input;
        // One double serves the integer, float and double inputs; the switch below converts it to
        // the type the input takes.
        double value;
        const char* message;
    };
    const Case cases[] = {
        {kInputProfitTarget, -1, "Profit target must be 0 (off) or positive."},
        {kInputMinimumTradingDays, -1, "Minimum trading days must be 0 (off) to 1000."},
        {kInputMinimumTradingDays, 1001, "Minimum trading days must be 0 (off) to 1000."},
        {kInputBestDayPercent, -0.5, "Best day share must be 0 (off) to 100 percent."},
        {kInputBestDayPercent, 100.5, "Best day share must be 0 (off) to 100 percent."},
        {kInputTradingDaysSoFar, -1, "Trading days so far must be 0 to 1000."},
        {kInputTradingDaysSoFar, 1001, "Trading days so far must be 0 to 1000."},
        {kInputBestDaySoFar, -5, "Best day so far must be 0 or positive."},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.message);
        // Each case starts from a new chart with valid targets, so the one bad value is the only
        // cause of its message.
        sim::Chart& c = targetChart({1000});
        switch (bad.input) {
            case kInputMinimumTradingDays:
            case kInputTradingDaysSoFar:
                c.setInputInt(bad.input, static_cast<int32_t>(bad.value));
                break;
            case kInputBestDayPercent:
                c.setInputFloat(bad.input, static_cast<float>(bad.value));
                break;
            default:
                c.setInputDouble(bad.input, bad.value);
                break;
        }
        settleAndEvaluate(c);
        EXPECT_EQ(panel(c).message, bad.message);
        // Read by the chart's own index, because each pass adds another chart to the host.
        EXPECT_EQ(messages(c.index()).back(), std::string(kPrefix) + bad.message);
    }
}

// Two accounts play the same random days, one with the targets off and one with a target that is
// never reached: every output, alert, loss line and stored value of the loss rules is the same,
// and the chart with the targets off writes nothing of them (as before they existed).
TEST_F(TargetsTest, TargetsChangeNothingOfTheLossRules) {
    for (const unsigned seed : {1U, 7U, 2024U}) {
        SCOPED_TRACE(seed);
        host.clearRecords();
        sim::Chart& off = targetChart({}, "OFF-" + std::to_string(seed));
        sim::Chart& on = targetChart({0, 1000}, "ON-" + std::to_string(seed));
        off.setInputInt(kInputRulePreset, 1);  // trailing intraday: the peaks move too
        on.setInputInt(kInputRulePreset, 1);
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> move(-400, 400);
        std::uniform_int_distribution<int> pick(0, 5);
        double balance = 50000;
        int day = 0;
        for (int step = 0; step < 120; ++step) {
            const int what = pick(random);
            if (what == 0) {
                ++day;
            }
            if (what <= 2) {
                balance += move(random);
            }
            const double quantity = what == 3 ? 1 : 0;
            const double open = what == 3 ? move(random) : 0;
            host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + day * 86400 + step * 60});
            for (sim::Chart* c : {&off, &on}) {
                host.accounts[*c->tradeAccount] =
                    sim::AccountInfo{balance, open, false, std::nullopt};
                c->position = ChartPosition{quantity, open, 0, 0};
                settleAndEvaluate(*c);
            }
            for (int32_t o = 0; o < 3; ++o) {
                ASSERT_EQ(off.output(o).values.at(0), on.output(o).values.at(0)) << step;
            }
        }
        auto without = [](std::vector<std::string> lines, const std::string& account) {
            std::vector<std::string> kept;
            for (std::string& line : lines) {
                if (line.find("| Day closed ") == std::string::npos) {
                    const size_t at = line.find(account);
                    kept.push_back(at == std::string::npos ? line : line.erase(at, account.size()));
                }
            }
            return kept;
        };
        EXPECT_EQ(without(messages(off.index()), off.tradeAccount->substr(0, 3)),
                  without(messages(on.index()), on.tradeAccount->substr(0, 2)));
        for (const std::string& line : messages(off.index())) {
            EXPECT_EQ(line.find("| Day closed "), std::string::npos) << line;
        }
        EXPECT_EQ(panel(off).lines.size(), 2u);

        // The state files hold the same keys and values, but for the targets' (and the account).
        std::string offFile = fileText(stateFolder() / (*off.tradeAccount + ".state"));
        std::string onFile = fileText(stateFolder() / (*on.tradeAccount + ".state"));
        for (const char* key : {"tdays=", "tday=", "best=", "tgt=", "tgr=", "tcd=", "tgk="}) {
            EXPECT_EQ(offFile.find(key), std::string::npos) << key;
            const size_t at = onFile.find(std::string("\n") + key);
            if (at != std::string::npos) {
                onFile.erase(at + 1, onFile.find('\n', at + 1) - at);
            }
        }
        offFile.erase(0, offFile.find("init="));
        onFile.erase(0, onFile.find("init="));
        EXPECT_EQ(offFile, onFile);
        host.lastCall(off);
        host.lastCall(on);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
