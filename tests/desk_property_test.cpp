// N charts tell the story of one: random desks of 1 to 4 charts on one account (other daily
// limits, session settings, targets, alert and log switches; some of them overviews of another
// account that list it among the accounts they watch), with restarts, charts dropped
// without their last save, and clocks that are off, played against a simple reference: for each
// group of charts that tell the same reports, one chart of the group's settings on the true
// clock, never restarted, fed the same readings at the same moments.
//
// VESKAR_DESK_SEEDS=<first>:<count> plays other seeds by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/instance_state.h"
#include "settings/registration.h"
#include "study_fixture.h"

namespace korvel::veskar::testing {
namespace {

constexpr const char* kAccount = "TR-1";
constexpr const char* kOverviewAccount = "OVERVIEW";  // an account of its own that never trades

struct ChartPlan {
    double dailyLimit = 1000;
    double resetHours = 17;
    bool targets = false;
    bool alerts = true;
    bool lines = true;
    int64_t clockOffsetMinutes = 0;  // a process whose clock is off
    bool overview = false;           // on kOverviewAccount, watching kAccount as a further account
};

// Charts that show the same figures: the same daily rule, session setting and targets (every
// chart of a desk has the same drawdown rule). The daily loss is told once for the charts of the
// same daily rule and session setting, whatever their targets.
using FigureGroup = std::tuple<double, double, bool>;
using ReportGroup = std::tuple<double, double>;

FigureGroup groupOf(const ChartPlan& plan) {
    return {plan.dailyLimit, plan.resetHours, plan.targets};
}

ReportGroup reportGroupOf(const ChartPlan& plan) {
    return {plan.dailyLimit, plan.resetHours};
}

void applyPlan(sim::Chart& c, const ChartPlan& plan) {
    c.tradeAccount = plan.overview ? kOverviewAccount : kAccount;
    if (plan.overview) {
        c.setInputText(kInputMoreAccounts, std::string(" ") + kAccount + " ;");
    }
    c.setInputInt(kInputRulePreset, 1);  // intraday trailing, stops at the account size
    c.setInputDouble(kInputAccountSize, 50000);
    c.setInputDouble(kInputDrawdownAmount, 1500);
    c.setInputDouble(kInputDailyLossLimit, plan.dailyLimit);
    c.setInputTime(kInputSessionReset, plan.resetHours / 24, 6);
    if (plan.targets) {
        c.setInputDouble(kInputProfitTarget, 2500);
        c.setInputInt(kInputMinimumTradingDays, 3);
        c.setInputDouble(kInputBestDayPercent, 50);
    }
    c.setInputInt(kInputPlayAlertSound, plan.alerts ? 1 : 0);
    c.setInputInt(kInputWriteToLog, plan.lines ? 1 : 0);
    c.clockOffset = plan.clockOffsetMinutes * 60 * 1'000'000;
}

enum class Event { Calls, Restart, Drop };

struct DeskStep {
    int64_t minute;
    double balance;
    std::vector<int> order;  // every chart, in the order called
    Event event = Event::Calls;
    int dropped = 0;
};

struct DeskPlan {
    std::vector<ChartPlan> charts;
    std::vector<DeskStep> steps;
    bool clocksRight = true;
};

// True when both moments lie in one trade day under either reset hour (16:00 and 17:00 Chicago,
// six hours behind UTC in these winter weeks).
bool sameTradeDays(int64_t minuteA, int64_t minuteB) {
    for (const int64_t reset : {16, 17}) {
        const auto day = [&](int64_t minute) {
            const int64_t local = kNoonUnix + minute * 60 - 6 * 3600 - reset * 3600;
            return local / 86400;
        };
        if (day(minuteA) != day(minuteB)) {
            return false;
        }
    }
    return true;
}

DeskPlan makeDesk(uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    DeskPlan desk;
    const int charts = 1 + pick(4);
    const bool twoSessions = pick(3) == 0;
    const bool wrongClock = charts > 1 && pick(4) == 0;
    for (int i = 0; i < charts; ++i) {
        ChartPlan plan;
        plan.dailyLimit = pick(3) == 0 ? 600 : 1000;
        plan.resetHours = twoSessions && pick(2) == 0 ? 16 : 17;
        plan.targets = pick(2) == 0;
        const int telling = pick(6);
        plan.alerts = telling != 1 && telling != 3;
        plan.lines = telling != 2 && telling != 3;
        plan.overview = pick(4) == 0;
        desk.charts.push_back(plan);
    }
    if (wrongClock) {
        const int64_t offsets[] = {-90, 90, -1440, 30};
        desk.charts.back().clockOffsetMinutes = offsets[pick(4)];
        desk.clocksRight = false;
    }
    double balance = 50000;
    int64_t minute = 0;
    const int steps = 40 + pick(40);
    for (int s = 0; s < steps; ++s) {
        DeskStep step;
        minute += 1 + pick(pick(4) == 0 ? 900 : 120);
        step.minute = minute;
        // A walk that crosses the levels both ways, in whole dollars.
        balance += static_cast<double>(pick(601) - 320);
        step.balance = balance;
        for (int i = 0; i < charts; ++i) {
            step.order.push_back(i);
        }
        std::shuffle(step.order.begin(), step.order.end(), random);
        // A restart or a dropped chart in the middle of a trade day: one that straddles a reset
        // starts the day from the higher of the last balance seen and the balance then, which a
        // chart that saw the reset does not.
        const int event = pick(20);
        if (s > 0 && sameTradeDays(desk.steps.back().minute, minute)) {
            step.event = event == 0 ? Event::Restart : event == 1 ? Event::Drop : Event::Calls;
        }
        step.dropped = pick(charts);
        desk.steps.push_back(step);
    }
    return desk;
}

// A chart dropped as by a killed process: no last save. Called once more 6 seconds after its last
// call first, with the same readings, so that what it saw is in the file (a kill may lose what a
// chart saw in its last 5 seconds).
void dropChart(sim::Host& host, sim::Chart& c, HostDateTime lastCall) {
    const HostDateTime now = host.now;
    host.now = lastCall + 6 * 1'000'000;
    host.call(c);
    host.call(c);
    auto* state = static_cast<InstanceState*>(c.persistentPointer(kStatePointerSlot));
    if (state != nullptr) {
        state->dirty = false;
        for (const auto& watched : state->watchList.accounts) {
            watched->dirty = false;
        }
    }
    host.lastCall(c);
    host.now = now;
}

struct Figures {
    double dailyLeft;
    double floor;
    int32_t tradingDays;
    double bestDay;
    bool operator==(const Figures&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "left " << f.dailyLeft << ", floor " << f.floor << ", days " << f.tradingDays
               << ", best " << f.bestDay;
}

double single(double value) {
    return static_cast<double>(static_cast<float>(value));
}

// A chart's figures of kAccount: its outputs, or an overview's evaluation of the account it
// watches, as single precision as the outputs are.
Figures figuresOf(sim::Chart& c) {
    const auto* state = static_cast<InstanceState*>(c.persistentPointer(kStatePointerSlot));
    if (c.tradeAccount == kOverviewAccount) {
        if (state == nullptr || state->watchList.accounts.empty() ||
            !state->watchList.accounts[0]->evaluated) {
            return Figures{-1, -1, -1, -1};
        }
        const Evaluation& e = state->watchList.accounts[0]->evaluation;
        return Figures{single(e.rules[RuleId::DailyLoss].left), single(e.rules.drawdown.floor),
                       e.rules.target.tradingDays, e.rules.target.bestDay};
    }
    Figures f{c.output(0).values.at(0), c.output(2).values.at(0), 0, 0};
    if (state != nullptr) {
        f.tradingDays = state->evaluation.rules.target.tradingDays;
        f.bestDay = state->evaluation.rules.target.bestDay;
    }
    return f;
}

// The texts after the account's prefix, of one chart's alerts or lines.
std::multiset<std::string> toldBy(const sim::Host& host, int32_t chart, bool alerts,
                                  const char* part) {
    std::multiset<std::string> told;
    const auto keep = [&](const std::string& text) {
        if (text.find(part) != std::string::npos) {
            told.insert(text);
        }
    };
    if (alerts) {
        for (const sim::AlertEntry& a : host.alerts()) {
            if (a.chart == chart) {
                keep(a.text);
            }
        }
    } else {
        for (const sim::LogEntry& e : host.messageLog()) {
            if (e.chart == chart) {
                keep(e.text);
            }
        }
    }
    return told;
}

// The desk's Message Log, for a failure's message.
std::string logOf(const sim::Host& host) {
    std::string text;
    for (const sim::LogEntry& e : host.messageLog()) {
        text += sim::formatIsoDateTime(e.time) + " chart " + std::to_string(e.chart) + " " +
                e.text + "\n";
    }
    return text;
}

std::string stateFileOf(const sim::Host& host) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(host.dataFolder) / "KorvelVeskar")) {
        std::ifstream in(entry.path(), std::ios::binary);
        text += entry.path().filename().string() + ":\n" +
                std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

class Reference {
  public:
    explicit Reference(const ChartPlan& plan, const std::filesystem::path& folder) {
        std::string error;
        EXPECT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
        std::filesystem::create_directories(folder);
        host.dataFolder = folder.string();
        host.measurer = sim::fixedTextExtent;
        host.accounts[kAccount] = sim::AccountInfo{50000, 0, false, std::nullopt};
        ChartPlan right = plan;
        right.clockOffsetMinutes = 0;
        right.overview = false;
        right.alerts = true;
        right.lines = true;
        applyPlan(host.addChart(), right);
    }
    ~Reference() { host.lastCall(host.chart(0)); }
    sim::Host host;
};

void settleAndEvaluate(sim::Host& host, sim::Chart& c) {
    host.call(c);
    host.call(c);
}

void play(uint32_t seed, const std::filesystem::path& folder) {
    const DeskPlan desk = makeDesk(seed);
    std::ostringstream about;
    about << "seed " << seed << ": " << desk.charts.size() << " charts";
    for (const ChartPlan& p : desk.charts) {
        about << " [limit " << p.dailyLimit << ", reset " << p.resetHours
              << (p.targets ? ", targets" : "") << (p.alerts ? ", alerts" : "")
              << (p.lines ? ", lines" : "") << ", clock " << p.clockOffsetMinutes
              << (p.overview ? ", overview" : "") << "]";
    }
    SCOPED_TRACE(about.str());

    std::filesystem::create_directories(folder / "desk");
    sim::Host host;
    std::string error;
    ASSERT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
    host.dataFolder = (folder / "desk").string();
    host.measurer = sim::fixedTextExtent;
    host.accounts[kAccount] = sim::AccountInfo{50000, 0, false, std::nullopt};
    host.accounts[kOverviewAccount] = sim::AccountInfo{50000, 0, false, std::nullopt};
    for (const ChartPlan& plan : desk.charts) {
        applyPlan(host.addChart(), plan);
    }
    std::map<FigureGroup, std::unique_ptr<Reference>> references;
    for (const ChartPlan& plan : desk.charts) {
        auto& reference = references[groupOf(plan)];
        if (!reference) {
            reference = std::make_unique<Reference>(
                plan, folder / ("reference-" + std::to_string(references.size())));
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
    std::map<int, double> lastFloor;
    HostDateTime lastCall = hostDateTimeFromUnix(UnixSeconds{kNoonUnix});
    for (const DeskStep& step : desk.steps) {
        SCOPED_TRACE("minute " + std::to_string(step.minute));
        if (step.event == Event::Restart) {
            ASSERT_TRUE(host.restart(error)) << error;
        } else if (step.event == Event::Drop) {
            dropChart(host, host.chart(step.dropped), lastCall);
        }
        host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix + step.minute * 60});
        lastCall = host.now;
        host.accounts[kAccount].cashBalance = step.balance;
        for (auto& [group, reference] : references) {
            reference->host.now = host.now;
            reference->host.accounts[kAccount].cashBalance = step.balance;
            settleAndEvaluate(reference->host, reference->host.chart(0));
        }
        for (const int index : step.order) {
            sim::Chart& c = host.chart(index);
            settleAndEvaluate(host, c);
            const ChartPlan& plan = desk.charts[static_cast<size_t>(index)];
            const Figures seen = figuresOf(c);
            if (plan.clockOffsetMinutes != 0) {
                continue;
            }
            if (desk.clocksRight) {
                const Figures expected = figuresOf(references[groupOf(plan)]->host.chart(0));
                ASSERT_EQ(seen, expected) << "chart " << index << "\n"
                                          << logOf(host) << stateFileOf(host);
            } else {
                // Beside a wrong clock: no peak lowered.
                if (lastFloor.count(index) != 0) {
                    ASSERT_GE(seen.floor, lastFloor[index]) << "chart " << index;
                }
                lastFloor[index] = seen.floor;
            }
        }
    }

    // What each group told: every level the reference told, once, by the charts set to tell it.
    // The reference writes every level it reaches to the log. A call raises one alert, that of
    // its most severe new level, so a level reached together with another rule's is alerted by
    // the reference or the desk and not always by both: each alert of the desk is one of the
    // reference's levels, and no level is alerted twice.
    std::map<ReportGroup, std::vector<int32_t>> members;
    std::map<ReportGroup, Reference*> reportReference;
    // A level told by a chart whose clock is off is told all the same: the charts of its group
    // take it as told.
    for (size_t i = 0; i < desk.charts.size(); ++i) {
        members[reportGroupOf(desk.charts[i])].push_back(static_cast<int32_t>(i));
        if (desk.charts[i].clockOffsetMinutes == 0) {
            reportReference[reportGroupOf(desk.charts[i])] =
                references[groupOf(desk.charts[i])].get();
        }
    }
    for (const bool alerts : {true, false}) {
        SCOPED_TRACE(alerts ? "daily loss alerts" : "daily loss lines");
        for (const auto& [group, charts] : members) {
            if (reportReference.count(group) == 0) {
                continue;  // only charts whose clock is off
            }
            std::multiset<std::string> told;
            bool tells = false;
            for (const int32_t index : charts) {
                const ChartPlan& plan = desk.charts[static_cast<size_t>(index)];
                if (alerts ? plan.alerts : plan.lines) {
                    tells = tells || plan.clockOffsetMinutes == 0;
                    const auto mine = toldBy(host, index, alerts, "| Daily loss ");
                    told.insert(mine.begin(), mine.end());
                }
            }
            const auto reached = toldBy(reportReference[group]->host, 0, false, "| Daily loss ");
            if (!tells) {
                EXPECT_TRUE(!desk.clocksRight || told.empty());
            } else if (desk.clocksRight && !alerts) {
                EXPECT_EQ(told, reached);
            } else if (desk.clocksRight) {
                for (const std::string& text : told) {
                    EXPECT_LE(told.count(text), reached.count(text)) << text;
                }
            } else {
                // No report of a right-clock chart suppressed: each level the reference wrote
                // is written by the desk too, whatever its figures.
                for (const std::string& text : alerts ? std::multiset<std::string>{} : reached) {
                    const std::string level = text.substr(0, text.find(" | "));
                    bool found = false;
                    for (const std::string& t : told) {
                        found = found || t.rfind(level, 0) == 0;
                    }
                    EXPECT_TRUE(found) << text;
                }
            }
        }
    }
    // A day is closed once for all charts of a session setting, whatever their clocks.
    std::map<std::string, int> closed;
    for (const sim::LogEntry& e : host.messageLog()) {
        const size_t at = e.text.find("| Day closed ");
        if (at != std::string::npos &&
            e.text.find(std::string("| ") + kAccount + " |") != std::string::npos) {
            const double reset = desk.charts[static_cast<size_t>(e.chart)].resetHours;
            ++closed[std::to_string(reset) + e.text.substr(at, 24)];
        }
    }
    for (const auto& [day, count] : closed) {
        EXPECT_EQ(count, 1) << day;
    }
    if (::testing::Test::HasFailure() && std::getenv("VESKAR_DESK_SEEDS") != nullptr) {
        std::cout << logOf(host);
    }
    for (int32_t i = 0; i < host.chartCount(); ++i) {
        host.lastCall(host.chart(i));
    }
}

std::filesystem::path freshFolder(uint32_t seed) {
    std::random_device rd;
    return std::filesystem::temp_directory_path() /
           ("veskar-desk-" + std::to_string(seed) + "-" + std::to_string(rd()));
}

void playSeed(uint32_t seed) {
    const std::filesystem::path folder = freshFolder(seed);
    play(seed, folder);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

class DeskProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(DeskProperty, NChartsTellTheStoryOfOne) {
    playSeed(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, DeskProperty, ::testing::Range(1u, 41u));

// More seeds by hand: VESKAR_DESK_SEEDS=<first>:<count>.
TEST(DeskPropertyByHand, MoreSeeds) {
    const char* text = std::getenv("VESKAR_DESK_SEEDS");
    if (text == nullptr) {
        GTEST_SKIP() << "set VESKAR_DESK_SEEDS=<first>:<count>";
    }
    const std::string value = text;
    const size_t colon = value.find(':');
    const auto first = static_cast<uint32_t>(std::stoul(value.substr(0, colon)));
    const auto count = colon == std::string::npos
                           ? 1u
                           : static_cast<uint32_t>(std::stoul(value.substr(colon + 1)));
    for (uint32_t seed = first; seed < first + count && !HasFailure(); ++seed) {
        playSeed(seed);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
