// Several charts on one account through the host: one trade day, one start balance, one alert
// per level, and a reset that holds for all of them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "settings/registration.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

enum class Action { Calls, Restart, ResetOnChart, AddChart, DamageFile };

struct Step {
    int minute;  // after 2024-01-02 12:00 UTC
    std::vector<int> charts;
    double balance = kNone;    // the account's cash balance from this step on
    double dailyLeft = kNone;  // output 0 of every chart called, after the step
    Action action = Action::Calls;
};

struct Outputs {
    double dailyLeft;
    double drawdownLeft;
    double floor;
};

struct MultiChartCase {
    const char* name;
    int presetIndex;
    double drawdownAmount;
    int charts;
    std::vector<Step> steps;
    int alerts;                    // -1: not counted
    int levelLines;                // -1: not counted
    int newSessions;               // "New session" lines, -1: not counted
    const char* inFile;            // an entry the state file holds at the end, or nullptr
    std::vector<Outputs> outputs;  // every chart's, after the last step
};

constexpr int kJan3 = 24 * 60;  // 2024-01-03 12:00 UTC

// Account size 50,000, daily limit 1,000, static drawdown 2,500. Chart 1 meets the new trade
// day 21 minutes after chart 0, at a lower balance.
const std::vector<Step> kLateRollOver = {
    {180, {0, 1}, 50000},
    {kJan3 + 180, {0}},
    {kJan3 + 190, {0}, 49150, 150},
    {kJan3 + 201, {1}, kNone, 150},
    {kJan3 + 210, {0, 1}, 48750, -250},
};

std::vector<Step> withSteps(std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

const MultiChartCase kCases[] = {
    {"late roll-over keeps the day's start balance",
     3,
     2500,
     2,
     withSteps(kLateRollOver, {{kJan3 + 215, {}, kNone, kNone, Action::Restart},
                               {kJan3 + 220, {0, 1}, kNone, -250}}),
     2,
     2,
     1,
     "dsb=50000000000;",
     {{-250, 1250, 47500}, {-250, 1250, 47500}}},
    {"a losing day alerts each level once",
     3,
     2500,
     2,
     {{180, {0, 1}, 50000},
      {190, {0, 1}, 49250, 250},
      {200, {0, 1}, 49050, 50},
      {210, {0, 1}, 48900, -100}},
     3,
     3,
     0,
     "rd=3;",
     {{-100, 1400, 47500}, {-100, 1400, 47500}}},
    {"a chart added after a breach raises nothing",
     3,
     2500,
     2,
     withSteps(kLateRollOver, {{kJan3 + 225, {2}, kNone, -250, Action::AddChart}}),
     2,
     2,
     1,
     "rd=3;",
     {{-250, 1250, 47500}, {-250, 1250, 47500}, {-250, 1250, 47500}}},
    {"a reset on one chart holds for the other",
     1,
     2000,
     2,
     {{120, {0, 1}, 50000},
      {130, {0, 1}, 52000},
      {140, {0, 1}, 50000},
      {150, {0}, kNone, kNone, Action::ResetOnChart},
      {160, {0, 1}, 50001},
      {170, {}, kNone, kNone, Action::Restart},
      {180, {0, 1}}},
     -1,
     -1,
     0,
     "resets=1;",
     {{kNone, 2000, 48001}, {kNone, 2000, 48001}}},
    {"a file that cannot be read then changes nothing",
     3,
     2500,
     2,
     {{180, {0, 1}, 50000},
      {190, {0}, 49250, 250},
      {191, {}, kNone, kNone, Action::DamageFile},
      {200, {1}, kNone, 250},
      {kJan3 + 180, {0}, kNone, 1000},
      {kJan3 + 181, {}, kNone, kNone, Action::DamageFile},
      {kJan3 + 182, {1}, kNone, 1000}},
     2,
     2,
     2,
     "rd=0;",
     {{1000, 1750, 47500}, {1000, 1750, 47500}}},
};

// The case's name only: printing it byte by byte would read the padding between its fields.
void PrintTo(const MultiChartCase& mc, std::ostream* out) {
    *out << mc.name;
}

class MultiChartTest : public StudyFixture, public ::testing::WithParamInterface<MultiChartCase> {
  protected:
    void setUpChart(sim::Chart& c, const MultiChartCase& mc) {
        c.tradeAccount = "TR-1";
        c.setInputInt(kInputRulePreset, mc.presetIndex);
        c.setInputDouble(kInputAccountSize, 50000);
        c.setInputDouble(kInputDailyLossLimit, 1000);
        c.setInputDouble(kInputDrawdownAmount, mc.drawdownAmount);
    }

    int countLines(const char* part) const {
        int count = 0;
        for (const sim::LogEntry& entry : host.messageLog()) {
            count += entry.text.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

TEST_P(MultiChartTest, ChartsOnOneAccountTellOneStory) {
    const MultiChartCase& mc = GetParam();
    host.accounts["TR-1"] = sim::AccountInfo{50000, 0, false, std::nullopt};
    for (int i = 0; i < mc.charts; ++i) {
        setUpChart(host.addChart(), mc);
    }
    for (const Step& step : mc.steps) {
        SCOPED_TRACE("minute " + std::to_string(step.minute));
        host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + step.minute * 60});
        if (!std::isnan(step.balance)) {
            host.accounts["TR-1"].cashBalance = step.balance;
        }
        if (step.action == Action::Restart) {
            std::string error;
            ASSERT_TRUE(host.restart(error)) << error;
            continue;
        }
        if (step.action == Action::DamageFile) {
            putFileText(stateFolder() / "TR-1.state", std::string(300, '\0'));
            continue;
        }
        if (step.action == Action::AddChart) {
            setUpChart(host.addChart(), mc);
        }
        for (const int chart : step.charts) {
            sim::Chart& c = host.chart(chart);
            if (step.action == Action::ResetOnChart) {
                c.setInputInt(kInputResetStored, 1);
            }
            settleAndEvaluate(c);
            if (!std::isnan(step.dailyLeft)) {
                EXPECT_EQ(c.output(0).values.at(0), step.dailyLeft) << "chart " << chart;
            }
        }
    }

    if (mc.alerts >= 0) {
        EXPECT_EQ(static_cast<int>(host.alerts().size()), mc.alerts);
    }
    if (mc.levelLines >= 0) {
        EXPECT_EQ(countLines("| Daily loss ") + countLines("| Drawdown "), mc.levelLines);
    }
    if (mc.newSessions >= 0) {
        EXPECT_EQ(countLines("New session"), mc.newSessions);
    }
    // Nothing but the lines a single chart writes.
    EXPECT_EQ(countLines("could not"), 0);
    if (mc.inFile != nullptr) {
        const std::string text = fileText(stateFolder() / "TR-1.state");
        EXPECT_NE(text.find(mc.inFile), std::string::npos) << text;
    }
    ASSERT_EQ(host.chartCount(), static_cast<int32_t>(mc.outputs.size()));
    for (int i = 0; i < host.chartCount(); ++i) {
        sim::Chart& c = host.chart(i);
        if (!std::isnan(mc.outputs[i].dailyLeft)) {
            EXPECT_EQ(c.output(0).values.at(0), mc.outputs[i].dailyLeft) << "chart " << i;
        }
        EXPECT_EQ(c.output(1).values.at(0), mc.outputs[i].drawdownLeft) << "chart " << i;
        EXPECT_EQ(c.output(2).values.at(0), mc.outputs[i].floor) << "chart " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiChartTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MultiChartCase>& named) {
                             std::string name;
                             for (const char* c = named.param.name; *c != '\0'; ++c) {
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*c)) ? *c
                                                                                             : '_');
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvel::veskar::testing
