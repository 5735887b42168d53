// Input 33 through the host: further accounts watched from one chart, each as a chart watching it
// alone would, with the call's one alert shared out and a table on the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/registration.h"
#include "study_fixture.h"

namespace korvel::veskar::testing {
namespace {

class WatchedAccountsTest : public StudyFixture {
  protected:
    // The chart's own account OWN at 50,000 (default rules: daily 1,000, end-of-day trailing
    // 2,000) listing `list`; each name in `accounts` reports 50,000.
    sim::Chart& overview(const std::string& list, const std::vector<std::string>& accounts) {
        for (const std::string& name : accounts) {
            host.accounts[name] = sim::AccountInfo{50000, 0, false, std::nullopt};
        }
        sim::Chart& c = addChart("OWN", 50000);
        c.setInputText(kInputMoreAccounts, list);
        return c;
    }

    void setBalance(const std::string& account, double balance) {
        host.accounts[account].cashBalance = balance;
    }

    // Each call a minute after the last, on the host's clock. The accounts of the list settle
    // on their own, after the chart's own: a chart's first two calls see them first.
    void begin() {
        evaluateAll();
        evaluateAll();
    }

    void evaluateAll() {
        advanceSeconds(60);
        for (int32_t i = 0; i < host.chartCount(); ++i) {
            settleAndEvaluate(host.chart(i));
        }
    }

    std::vector<std::string> names(sim::Chart& c) {
        std::vector<std::string> out;
        for (const AccountRow& row : panel(c).accounts) {
            out.push_back(row.name);
        }
        return out;
    }

    const AccountRow* row(sim::Chart& c, const std::string& name) {
        for (const AccountRow& r : panel(c).accounts) {
            if (r.name == name) {
                return &r;
            }
        }
        return nullptr;
    }

    std::vector<std::string> alertTexts() const {
        std::vector<std::string> texts;
        for (const sim::AlertEntry& a : host.alerts()) {
            texts.push_back(a.text);
        }
        return texts;
    }

    size_t linesWith(const std::string& part, int32_t chart = 0) const {
        const std::vector<std::string> lines = messages(chart);
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }
};

// Which names are watched, in the list's order.
TEST_F(WatchedAccountsTest, TheListIsTrimmedAndEachAccountWatchedOnce) {
    struct Case {
        const char* list;
        std::vector<std::string> watched;
        const char* note;
    };
    std::string many;
    std::vector<std::string> first20;
    for (int i = 1; i <= 22; ++i) {
        const std::string name = "ACC-" + std::to_string(i);
        many += name + ";";
        if (i <= 20) {
            first20.push_back(name);
        }
    }
    const Case cases[] = {
        {"", {}, ""},
        {" A ; OWN;A;;B ", {"A", "B"}, ""},
        {"A;B;C", {"A", "B", "C"}, ""},
        {many.c_str(), first20, "+2 accounts not watched (at most 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::string> accounts = c.watched;
        sim::Chart& chart = overview(c.list, accounts);
        settleAndEvaluate(chart);
        EXPECT_EQ(names(chart), c.watched);
        EXPECT_EQ(panel(chart).accountsNote, c.note);
        host.lastCall(chart);
    }
}

// Three accounts, one of which loses its daily limit: its row, its alert and its lines name it;
// the chart's own account and the others stay OK.
TEST_F(WatchedAccountsTest, EachAccountKeepsItsOwnLevels) {
    sim::Chart& c = overview("A;B;C", {"A", "B", "C"});
    begin();
    setBalance("C", 48900);
    evaluateAll();
    ASSERT_NE(row(c, "C"), nullptr);
    EXPECT_EQ(row(c, "C")->level, AlertLevel::BREACHED);
    EXPECT_EQ(row(c, "C")->dailyLeft, "-100.00");
    EXPECT_EQ(row(c, "A")->level, AlertLevel::OK);
    EXPECT_EQ(row(c, "A")->dailyLeft, "1,000.00");
    EXPECT_EQ(row(c, "A")->floorLeft, "2,000.00");
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].rfind("Veskar | C | Daily loss BREACHED", 0), 0u) << alertTexts()[0];
    EXPECT_EQ(alertTexts()[0].find("more)"), std::string::npos);
    EXPECT_EQ(linesWith("Veskar | C | Daily loss BREACHED"), 1u);
    EXPECT_EQ(linesWith("Veskar | A | Daily loss"), 0u);
    // The chart's own outputs are its own account's.
    EXPECT_EQ(c.output(kOutputDailyLeft).values.back(), 1000.0);
    // Each account has a file of its own.
    for (const char* name : {"OWN", "A", "B", "C"}) {
        EXPECT_TRUE(std::filesystem::exists(stateFolder() / (std::string(name) + ".state")))
            << name;
    }
}

// Accounts on one copier reach levels in the same update: one alert, the most severe, with the
// others counted; a line for every level.
TEST_F(WatchedAccountsTest, LevelsReachedTogetherShareTheCallsAlert) {
    overview("A;B;C", {"A", "B", "C"});
    begin();
    setBalance("A", 49200);  // 80 % of the daily limit: WARNING
    setBalance("B", 49050);  // 95 %: CRITICAL
    setBalance("C", 49250);  // 75 %: WARNING
    evaluateAll();
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].rfind("Veskar | B | Daily loss CRITICAL", 0), 0u) << alertTexts()[0];
    EXPECT_NE(alertTexts()[0].find(" (+2 more)"), std::string::npos) << alertTexts()[0];
    EXPECT_EQ(linesWith("Veskar | A | Daily loss WARNING"), 1u);
    EXPECT_EQ(linesWith("Veskar | B | Daily loss CRITICAL"), 1u);
    EXPECT_EQ(linesWith("Veskar | C | Daily loss WARNING"), 1u);
    // Told once: the next calls raise nothing more.
    evaluateAll();
    EXPECT_EQ(alertTexts().size(), 1u);
}

// An account the trading service does not report shows no figure and says so once a trade day.
TEST_F(WatchedAccountsTest, AnAccountWithoutDataSaysSoOnceADay) {
    sim::Chart& c = overview("A;GHOST", {"A"});
    evaluateAll();
    evaluateAll();
    ASSERT_NE(row(c, "GHOST"), nullptr);
    EXPECT_FALSE(row(c, "GHOST")->hasData);
    EXPECT_TRUE(row(c, "GHOST")->dailyLeft.empty());
    EXPECT_EQ(linesWith("Veskar | GHOST | No account data from the trading service"), 1u);
    // The account reported, then gone again: the row never keeps the old figure.
    setBalance("GHOST", 50000);
    evaluateAll();
    EXPECT_TRUE(row(c, "GHOST")->hasData);
    EXPECT_EQ(row(c, "GHOST")->dailyLeft, "1,000.00");
    host.accounts.erase("GHOST");
    evaluateAll();
    EXPECT_FALSE(row(c, "GHOST")->hasData);
    advanceSeconds(86400);
    evaluateAll();
    EXPECT_EQ(linesWith("Veskar | GHOST | No account data from the trading service"), 2u);
}

// A dedicated chart on an account beside an overview that lists it: one story, one alert.
TEST_F(WatchedAccountsTest, ADedicatedChartAndTheOverviewTellOneStory) {
    sim::Chart& dedicated = addChart("A", 50000);
    sim::Chart& c = overview("A", {"A"});
    begin();
    setBalance("A", 49200);
    evaluateAll();
    evaluateAll();
    const std::vector<std::string> texts = alertTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) {
                                return t.find("Veskar | A | Daily loss WARNING") == 0;
                            }),
              1);
    EXPECT_EQ(row(c, "A")->dailyLeft, "200.00");
    EXPECT_EQ(dedicated.output(kOutputDailyLeft).values.back(), 200.0);
}

// A restart in the middle of the day keeps every account's start of day; a fresh account is
// watched from its first day and says so once.
TEST_F(WatchedAccountsTest, ARestartKeepsEveryAccountsDay) {
    overview("A;B", {"A", "B"});
    begin();
    EXPECT_EQ(linesWith("Veskar | A | Watched from 2024-01-02: enter its highest balance on a "
                        "chart of its own if it was higher before"),
              1u);
    EXPECT_EQ(panel(host.chart(0)).accounts.at(0).since, "from 2024-01-02");
    setBalance("A", 49500);
    evaluateAll();
    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    setBalance("A", 49300);
    begin();
    sim::Chart& c = host.chart(0);
    ASSERT_NE(row(c, "A"), nullptr);
    EXPECT_EQ(row(c, "A")->dailyLeft, "300.00");  // from the day's start of 50,000
    EXPECT_EQ(row(c, "B")->dailyLeft, "1,000.00");
    EXPECT_EQ(linesWith("Watched from"), 2u);  // A and B before the restart, not again
}

// While the chart's own account shows a message, the others are still watched and shown.
TEST_F(WatchedAccountsTest, AMessageOfTheOwnAccountLeavesTheOthersWatched) {
    sim::Chart& c = overview("A", {"A"});
    c.setInputDouble(kInputHighestBalance, -5);  // the chart's own value, out of range
    evaluateAll();
    setBalance("A", 48900);
    evaluateAll();
    EXPECT_FALSE(panel(c).message.empty());
    ASSERT_NE(row(c, "A"), nullptr);
    EXPECT_EQ(row(c, "A")->level, AlertLevel::BREACHED);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].rfind("Veskar | A | Daily loss BREACHED", 0), 0u);
}

}  // namespace
}  // namespace korvel::veskar::testing
