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

// A chart's session reset input: the time as a fraction of a day and the zone index.
struct SessionInput {
    double resetFraction;
    int zone;
};

constexpr SessionInput kChicago1700 = {17.0 / 24, 6};  // the input's default
constexpr SessionInput kChicago1800 = {18.0 / 24, 6};
constexpr SessionInput kNewYork1700 = {17.0 / 24, 7};
constexpr SessionInput kNewYork1800 = {18.0 / 24, 7};

struct MultiChartCase {
    const char* name;
    int presetIndex;
    double drawdownAmount;
    int charts;
    std::vector<Step> steps;
    int alerts;                            // -1: not counted
    int levelLines;                        // -1: not counted
    int newSessions;                       // "New session" lines, -1: not counted
    const char* inFile;                    // an entry the state file holds at the end, or nullptr
    std::vector<Outputs> outputs;          // every chart's, after the last step
    const char* notInFile = nullptr;       // a key the state file never holds at the end
    std::vector<SessionInput> sessions{};  // by chart; the rest at the input's default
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
     {{-250, 1250, 47500}, {-250, 1250, 47500}},
     // Written as a build without session settings in the file writes it, and joined.
     "reset="},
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
    // Chart 1's day begins an hour after chart 0's (00:00 UTC against 23:00), at the balance of
    // then, and its levels are its own: WARNING, then CRITICAL, while chart 0 is BREACHED.
    {"a later reset time keeps its own day",
     3,
     2500,
     2,
     {{180, {0, 1}, 50000},
      {690, {0}},
      {700, {0, 1}, 49500, 500},
      {750, {1}, kNone, 1000},
      {760, {0, 1}, 48700},
      {770, {0, 1}, 48550}},
     3,
     3,
     2,
     "reset=64800,6;",
     {{-450, 1050, 47500}, {50, 1050, 47500}},
     nullptr,
     {kChicago1700, kChicago1800}},
    // The same 17:00 in New York begins chart 1's day an hour before chart 0's.
    {"another zone keeps its own day",
     3,
     2500,
     2,
     {{180, {0, 1}, 50000},
      {610, {1}},
      {620, {0, 1}, 49400, 400},
      {670, {0}, kNone, 1000},
      {680, {0, 1}, 48600}},
     2,
     2,
     2,
     "reset=61200,7;",
     {{200, 1100, 47500}, {-400, 1100, 47500}},
     nullptr,
     {kChicago1700, kNewYork1700}},
    {"the same settings away from the default share the day",
     3,
     2500,
     2,
     kLateRollOver,
     2,
     2,
     1,
     "reset=64800,7;",
     {{-250, 1250, 47500}, {-250, 1250, 47500}},
     nullptr,
     {kNewYork1800, kNewYork1800}},
};

// The case's name only: printing it byte by byte would read the padding between its fields.
void PrintTo(const MultiChartCase& mc, std::ostream* out) {
    *out << mc.name;
}

class MultiChartTest : public StudyFixture, public ::testing::WithParamInterface<MultiChartCase> {
  protected:
    void setUpChart(sim::Chart& c, const MultiChartCase& mc) {
        const size_t index = static_cast<size_t>(host.chartCount() - 1);
        if (index < mc.sessions.size()) {
            c.setInputTime(kInputSessionReset, mc.sessions[index].resetFraction,
                           mc.sessions[index].zone);
        }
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
    if (mc.notInFile != nullptr) {
        const std::string text = fileText(stateFolder() / "TR-1.state");
        EXPECT_EQ(text.find(mc.notInFile), std::string::npos) << text;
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
