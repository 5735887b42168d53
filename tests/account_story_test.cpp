// One account, one story: charts of different settings, processes with clocks that are off,
// restarts and resets, each a desk a trader runs, through the host. Each case is a way a breach,
// an alert or a count used to go missing or come twice.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "settings/registration.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

constexpr double kKeep = std::numeric_limits<double>::quiet_NaN();
constexpr int kDayMinutes = 24 * 60;
constexpr const char* kAccount = "TR-1";

enum class Act { Calls, Restart, Reset };

struct Step {
    int minute;  // after 2024-01-02 12:00 UTC (06:00 Chicago)
    std::vector<int> charts;
    double balance = kKeep;  // the account's cash balance from this step on
    Act act = Act::Calls;
    double closed = kKeep;  // the chart symbol's closed-trade figure, for ledger charts
};

using ChartSetup = std::function<void(sim::Chart&)>;

struct Told {
    const char* text;  // a part of the line or alert
    int alerts;
    int lines;
};

struct Desk {
    const char* name;
    std::vector<ChartSetup> charts;
    std::vector<Step> steps;
    std::vector<Told> told;
    std::vector<double> dailyLeft;    // output 0 of each chart at the end; NaN: not checked
    std::vector<double> floors = {};  // output 2 of each chart at the end
};

void PrintTo(const Desk& desk, std::ostream* out) {
    *out << desk.name;
}

// 50,000, daily limit 1,000, static drawdown 2,500.
void program(sim::Chart& c) {
    c.setInputInt(kInputRulePreset, 3);
    c.setInputDouble(kInputAccountSize, 50000);
    c.setInputDouble(kInputDailyLossLimit, 1000);
    c.setInputDouble(kInputDrawdownAmount, 2500);
}

// The default preset: end-of-day trailing 2,000 that stops at the account size.
void trailingProgram(sim::Chart& c) {
    c.setInputDouble(kInputAccountSize, 50000);
    c.setInputDouble(kInputDailyLossLimit, 1000);
    c.setInputDouble(kInputDrawdownAmount, 2000);
}

void intradayProgram(sim::Chart& c) {
    c.setInputInt(kInputRulePreset, 1);
    trailingProgram(c);
}

ChartSetup with(ChartSetup base, std::function<void(sim::Chart&)> more) {
    return [=](sim::Chart& c) {
        base(c);
        more(c);
    };
}

void targets(sim::Chart& c) {
    c.setInputDouble(kInputProfitTarget, 3000);
    c.setInputInt(kInputMinimumTradingDays, 3);
}

// A copy of the application on a machine whose clock is off by this many minutes.
ChartSetup clockOff(ChartSetup base, int64_t minutes) {
    return with(base, [=](sim::Chart& c) { c.clockOffset = minutes * 60 * 1'000'000; });
}

void resetAt(sim::Chart& c, double hours) {
    c.setInputTime(kInputSessionReset, hours / 24, 6);
}

const Desk kDesks[] = {
    {"a tighter limit on one chart leaves the program's breach to the other",
     {with(program, [](sim::Chart& c) { c.setInputDouble(kInputDailyLossLimit, 500); }), program},
     {{180, {0, 1}, 50000}, {190, {0, 1}, 49500}, {200, {0, 1}, 48900}},
     {{"used 500.00 of 500.00", 1, 1}, {"used 1,100.00 of 1,000.00", 1, 1}},
     {-600, -100}},
    {"a silent chart leaves the alerts to the chart that sounds",
     {with(program,
           [](sim::Chart& c) {
               c.setInputInt(kInputPlayAlertSound, 0);
               c.setInputInt(kInputWriteToLog, 0);
           }),
      program},
     {{180, {0, 1}, 50000}, {190, {0, 1}, 49250}, {200, {0, 1}, 48900}},
     {{"Daily loss WARNING", 1, 1}, {"Daily loss BREACHED", 1, 1}},
     {-100, -100}},
    {"a chart that only logs leaves the alert to the chart that sounds",
     {with(program, [](sim::Chart& c) { c.setInputInt(kInputPlayAlertSound, 0); }), program},
     {{180, {0, 1}, 50000}, {190, {0, 1}, 49250}},
     {{"Daily loss WARNING", 1, 1}},
     {250, 250}},
    {"a ledger chart keeps its own day beside the account's cash",
     {with(program,
           [](sim::Chart& c) {
               c.setInputInt(kInputEquitySource, 2);
               c.position = ChartPosition{0, 0, 0, 0};
           }),
      program},
     {{180, {0, 1}, 51000, Act::Calls, 0}, {200, {0, 1}, 49500, Act::Calls, -1500}},
     {{"used 1,500.00 of 1,000.00", 2, 2}},
     {-500, -500}},
    // 16:00 and 17:00 resets: the 16:00 day starts at 50,000, the 17:00 day at 49,400.
    {"after a restart each session setting has its own day",
     {with(program, [](sim::Chart& c) { resetAt(c, 16); }), program},
     {{180, {0, 1}, 50000},
      {610, {0, 1}},
      {640, {0, 1}, 49400},
      {670, {0, 1}},
      {680, {0, 1}, 48900},
      {685, {}, kKeep, Act::Restart},
      {690, {0, 1}}},
     {{"used 1,100.00 of 1,000.00", 1, 1}},
     {-100, 500}},
    // Chart 1 alone sees the day close at 51,000; chart 0 meets the new day first.
    {"a close seen by one chart lifts the floor of both",
     {trailingProgram, trailingProgram},
     {{180, {0, 1}, 50000},
      {300, {1}, 51000},
      {kDayMinutes + 180, {0}},
      {kDayMinutes + 190, {1}},
      {kDayMinutes + 200, {0, 1}, 48900},
      {kDayMinutes + 205, {}, kKeep, Act::Restart},
      {kDayMinutes + 210, {0, 1}}},
     {{"Drawdown BREACHED", 1, 1}},
     {kKeep, kKeep},
     {49000, 49000}},
    {"an entered start balance holds for its day only",
     {program,
      with(program, [](sim::Chart& c) { c.setInputDouble(kInputSessionStartBalance, 49500); })},
     {{180, {0, 1}, 50000},
      {kDayMinutes + 180, {0}},
      {kDayMinutes + 190, {1}},
      {kDayMinutes + 200, {0, 1}, 48900},
      {kDayMinutes + 205, {}, kKeep, Act::Restart},
      {kDayMinutes + 210, {0, 1}}},
     {{"Session start balance entered", 0, 1}, {"used 1,100.00 of 1,000.00", 1, 1}},
     {-100, -100}},
    {"a chart without targets leaves the days to the chart that counts them",
     {program, with(program, targets)},
     {{180, {0, 1}, 50000},
      {200, {0, 1}, 51200},
      {kDayMinutes + 180, {0}},
      {kDayMinutes + 190, {1}}},
     {{"Day closed 2024-01-02 | profit 1,200.00 | trading days 1", 0, 1}},
     {1000, 1000}},
    {"a target reached is told once",
     {with(program, targets), with(program, targets)},
     {{180, {0, 1}, 50000},
      {200, {0, 1}, 51200},
      {kDayMinutes + 180, {0, 1}},
      {kDayMinutes + 200, {0, 1}, 52400},
      {2 * kDayMinutes + 180, {1}},
      {2 * kDayMinutes + 200, {1}, 53100},
      {3 * kDayMinutes + 180, {0}},
      {3 * kDayMinutes + 190, {0, 1}}},
     {{"Target REACHED", 1, 1}, {"Day closed 2024-01-04", 0, 1}},
     {1000, 1000}},
    // Chart 1's clock is 90 minutes behind: it starts on the file of the next day before its
    // own clock gets there, and closes no day twice.
    {"a clock behind closes no day twice",
     {with(program, targets), clockOff(with(program, targets), -90)},
     {{180, {0, 1}, 50000},
      {200, {0, 1}, 50600},
      {kDayMinutes + 180, {0, 1}},
      {kDayMinutes + 200, {0, 1}, 51200},
      {kDayMinutes + 690, {0, 1}},
      {kDayMinutes + 700, {}, kKeep, Act::Restart},
      {kDayMinutes + 705, {0, 1}},
      {kDayMinutes + 760, {0, 1}},
      {2 * kDayMinutes + 180, {0, 1}}},
     {{"Day closed 2024-01-02", 0, 1}, {"Day closed 2024-01-03", 0, 1}, {"New session", 0, 2}},
     {1000, 1000}},
    // Chart 1's clock is 90 minutes ahead: it starts the next day at 50,000 before the day's
    // last trade (51,000); the day chart 0 begins at its reset starts at 51,000.
    {"a day started on a clock ahead is not joined",
     {program, clockOff(program, 90)},
     {{180, {0, 1}, 50000},
      {640, {1, 0}},
      {650, {0, 1}, 51000},
      {670, {0, 1}},
      {680, {0, 1}, 49900}},
     {{"used 1,100.00 of 1,000.00", 1, 1}},
     {-100, kKeep}},
    // A process whose clock ran a day ahead left tomorrow's record; this chart keeps its own day
    // through restarts instead of starting a session at each.
    {"a file of a later day starts no session at each restart",
     {program, clockOff(program, kDayMinutes)},
     {{180, {1, 0}, 50000},
      {190, {0}, 49200},
      {195, {}, kKeep, Act::Restart},
      {200, {0}},
      {210, {0}, 48900},
      {215, {}, kKeep, Act::Restart},
      {220, {0}}},
     {{"New session", 0, 0}, {"used 1,100.00 of 1,000.00", 1, 1}, {"kept apart", 0, 3}},
     {-100, kKeep}},
    // Closed overnight; a stop filled at a loss of 1,100 before the next start.
    {"a loss made while the application was closed counts",
     {program},
     {{180, {0}, 50000}, {185, {}, kKeep, Act::Restart}, {kDayMinutes + 180, {0}, 48900}},
     {{"New session 2024-01-03 | start balance 50,000.00 (estimated)", 0, 1},
      {"used 1,100.00 of 1,000.00", 1, 1}},
     {-100}},
    // Intraday trailing 2,000. The reset is taken in a call that goes no further (the balance has
    // not settled): it is written all the same, and the other chart's older peak never comes
    // back.
    {"a reset holds for every chart",
     {intradayProgram, intradayProgram},
     {{120, {0, 1}, 50000},
      {130, {0, 1}, 52000},
      {140, {0, 1}, 50000},
      {145, {}, 49999},
      {150, {0}, kKeep, Act::Reset},
      {155, {1}},
      {160, {}, kKeep, Act::Restart},
      {170, {0, 1}, 50001}},
     {},
     {kKeep, kKeep},
     {48001, 48001}},
};

class AccountStory : public StudyFixture, public ::testing::WithParamInterface<Desk> {
  protected:
    int count(const char* part, bool alerts) const {
        int n = 0;
        if (alerts) {
            for (const sim::AlertEntry& a : host.alerts()) {
                n += a.text.find(part) != std::string::npos ? 1 : 0;
            }
        } else {
            for (const sim::LogEntry& entry : host.messageLog()) {
                n += entry.text.find(part) != std::string::npos ? 1 : 0;
            }
        }
        return n;
    }
};

TEST_P(AccountStory, TellsOneStory) {
    const Desk& desk = GetParam();
    host.accounts[kAccount] = sim::AccountInfo{50000, 0, false, std::nullopt};
    for (const ChartSetup& setup : desk.charts) {
        sim::Chart& c = host.addChart();
        c.tradeAccount = kAccount;
        setup(c);
    }
    for (const Step& step : desk.steps) {
        SCOPED_TRACE("minute " + std::to_string(step.minute));
        host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + step.minute * 60});
        if (!std::isnan(step.balance)) {
            host.accounts[kAccount].cashBalance = step.balance;
        }
        if (step.act == Act::Restart) {
            std::string error;
            ASSERT_TRUE(host.restart(error)) << error;
            continue;
        }
        for (const int index : step.charts) {
            sim::Chart& c = host.chart(index);
            if (!std::isnan(step.closed) && c.position) {
                c.position->closedProfitLoss = step.closed;
                c.position->dailyProfitLoss = step.closed;
            }
            if (step.act == Act::Reset) {
                c.setInputInt(kInputResetStored, 1);
                host.call(c);
                continue;
            }
            settleAndEvaluate(c);
        }
    }
    for (const Told& t : desk.told) {
        EXPECT_EQ(count(t.text, true), t.alerts) << "alerts of " << t.text;
        EXPECT_EQ(count(t.text, false), t.lines) << "lines of " << t.text;
    }
    EXPECT_EQ(count("could not", false), 0);
    for (size_t i = 0; i < desk.dailyLeft.size(); ++i) {
        if (!std::isnan(desk.dailyLeft[i])) {
            EXPECT_EQ(host.chart(static_cast<int32_t>(i)).output(0).values.at(0), desk.dailyLeft[i])
                << "chart " << i;
        }
    }
    for (size_t i = 0; i < desk.floors.size(); ++i) {
        EXPECT_EQ(host.chart(static_cast<int32_t>(i)).output(2).values.at(0), desk.floors[i])
            << "chart " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Desks, AccountStory, ::testing::ValuesIn(kDesks),
                         [](const ::testing::TestParamInfo<Desk>& named) {
                             std::string name;
                             for (const char* c = named.param.name; *c != '\0'; ++c) {
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                                                                             : '_');
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvel::veskar::testing
