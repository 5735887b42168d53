/*
 * Checks how a rule's level becomes alerts and log lines, and how a stored record keeps the same
 * level from being told twice. The first tests build an Evaluation by hand and pass it to
 * reportNewLevels, so wording and marking are checked without the engine. The later ones go
 * through evaluateAs, which runs evaluateRulesInto on settings, a record and a snapshot. The
 * StoredValues record is what links one evaluation to the next: it holds the levels already told,
 * so the order of calls on one record matters. Each test builds its own record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "account/account_snapshot.h"
#include "rules/alerts.h"
#include "rules/engine.h"
#include "rules/limits.h"
#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

using Lines = std::vector<std::string>;

const std::string kAccount = "ACC";
// The direct tests hand this prefix to reportNewLevels, but the engine makes its own from kAccount
// and kStudyName, so the three have to agree.
const std::string kPrefix = "Veskar | ACC | ";
const std::string kReadOnlyNote = "Read-only: this study never closes positions";
constexpr int64_t kDay = 100;

// The level is taken as given and not worked out from the figures, so a test can pair any level
// with any amounts. The limit must not be zero, because the fraction divides by it. Past the
// limit, left goes negative: 1,250 used of 1,000 leaves -250.
Evaluation dailyAt(AlertLevel level, double used, double limit) {
    Evaluation e;
    e.rules[RuleId::DailyLoss].on = true;
    e.rules[RuleId::DailyLoss].limit = limit;
    e.rules[RuleId::DailyLoss].used = used;
    e.rules[RuleId::DailyLoss].left = limit - used;
    e.rules[RuleId::DailyLoss].usedFraction = used / limit;
    e.rules[RuleId::DailyLoss].level = level;
    return e;
}

// Works back from equity and floor to the amount used: equity 50,150 over a floor of 50,000 leaves
// 150 of 2,000, so 1,850 is used, a fraction of 0.925. The amount must not be zero.
Evaluation drawdownAt(AlertLevel level, double equity, double floor, double amount) {
    Evaluation e;
    e.rules[RuleId::Drawdown].on = true;
    e.rules[RuleId::Drawdown].limit = amount;
    e.rules.drawdown.floor = floor;
    e.equity = equity;
    e.rules[RuleId::Drawdown].left = equity - floor;
    // Equity can stand further above the floor than the whole amount, for example 3,000 above with
    // an amount of 2,000; used is then 0 and not -1,000.
    e.rules[RuleId::Drawdown].used =
        amount - e.rules[RuleId::Drawdown].left > 0 ? amount - e.rules[RuleId::Drawdown].left : 0;
    e.rules[RuleId::Drawdown].usedFraction = e.rules[RuleId::Drawdown].used / amount;
    e.rules[RuleId::Drawdown].level = level;
    return e;
}

TEST(AlertText, LinesOfEachRuleAndLevel) {
    struct Case {
        const char* name;
        Evaluation evaluation;
        RuleId rule;
        std::string body;
    };
    // The daily critical case pins how the percentage is shown: 1,912.50 of 2,000.00 is 95.625%,
    // and the text must say 95%, cut down and not rounded up to 96%. Breach texts replace the
    // amount left with the read-only remark.
    const Case cases[] = {
        {"daily warning", dailyAt(AlertLevel::WARNING, 750, 1000), RuleId::DailyLoss,
         "Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00"},
        {"daily critical", dailyAt(AlertLevel::CRITICAL, 1912.5, 2000), RuleId::DailyLoss,
         "Daily loss CRITICAL | used 1,912.50 of 2,000.00 (95%) | left 87.50"},
        {"daily breached", dailyAt(AlertLevel::BREACHED, 1250, 1000), RuleId::DailyLoss,
         "Daily loss BREACHED | used 1,250.00 of 1,000.00 (125%) | read-only, nothing was closed"},
        {"drawdown critical", drawdownAt(AlertLevel::CRITICAL, 50150, 50000, 2000),
         RuleId::Drawdown,
         "Drawdown CRITICAL | left 150.00 of 2,000.00 | equity 50,150.00 | floor 50,000.00"},
        {"drawdown breached", drawdownAt(AlertLevel::BREACHED, 49950, 50000, 2000),
         RuleId::Drawdown,
         "Drawdown BREACHED | equity 49,950.00 <= floor 50,000.00 | read-only, nothing was "
         "closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // reportNewLevels adds its alerts and lines to the evaluation it is given, so each case
        // works on a copy and the table's own evaluation stays as the reference for the level
        // check.
        Evaluation e = c.evaluation;
        StoredValues v;

        reportNewLevels(e, v, kPrefix, Telling{true, true});

        ASSERT_EQ(e.alerts.size(), 1u);
        EXPECT_EQ(e.alerts[0].rule, c.rule);
        EXPECT_EQ(e.alerts[0].text, kPrefix + c.body);
        EXPECT_EQ(e.logLines, Lines{kPrefix + c.body});
        EXPECT_EQ(e.alerts[0].level, c.evaluation.rules[c.rule].level);
    }
}

TEST(AlertLevels, OnlyALevelAboveTheReportedOneAlerts) {
    struct Case {
        int32_t reported;
        AlertLevel level;
        bool alerts;
        int32_t reportedAfter;
    };
    // Only a strictly higher level is told, and the record never goes down: reported 2 with a
    // WARNING stays 2. A jump from 0 to BREACHED gives one alert and records 3, with no separate
    // alerts for the levels skipped.
    const Case cases[] = {
        {0, AlertLevel::OK, false, 0},       {0, AlertLevel::WARNING, true, 1},
        {1, AlertLevel::WARNING, false, 1},  {2, AlertLevel::WARNING, false, 2},
        {0, AlertLevel::BREACHED, true, 3},  {2, AlertLevel::BREACHED, true, 3},
        {3, AlertLevel::BREACHED, false, 3},
    };
    // The rules with levels; the targets' alerts have tests of their own.
    for (const RuleId rule : {RuleId::DailyLoss, RuleId::Drawdown}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "rule " << static_cast<int>(rule) << ", reported " << c.reported
                         << ", level " << static_cast<int>(c.level));
            // The amounts stay the same in every case while the level changes, which shows that
            // reporting goes by the level alone.
            Evaluation e = rule == RuleId::DailyLoss ? dailyAt(c.level, 500, 1000)
                                                     : drawdownAt(c.level, 51000, 50000, 2000);
            StoredValues v;
            // Only the alert levels are filled, yet the checks below expect toldLevel to give the
            // same value for the line. A record in which nothing was set apart for lines therefore
            // counts as told in both ways.
            v.levelAlerted.values.fill(c.reported);

            reportNewLevels(e, v, kPrefix, Telling{true, true});

            EXPECT_EQ(e.alerts.size(), c.alerts ? 1u : 0u);
            EXPECT_EQ(e.logLines.size(), c.alerts ? 1u : 0u);
            for (const RuleId other : kRuleIds) {
                // The other rule's record is left alone.
                EXPECT_EQ(v.levelAlerted[other], other == rule ? c.reportedAfter : c.reported);
                EXPECT_EQ(toldLevel(v, other, Told::Line),
                          other == rule ? c.reportedAfter : c.reported);
            }
        }
    }
}

// An alert and a line are separate reports: a chart tells only what it is set to tell and marks
// only what it told, so a silent chart never uses up the alert of a chart that sounds.
TEST(AlertLevels, AChartMarksOnlyWhatItTells) {
    struct Case {
        const char* name;
        Telling telling;
        int32_t alertedBefore, loggedBefore;
        size_t alerts, lines;
        int32_t alertedAfter, loggedAfter;
    };
    // The level is CRITICAL, 2, throughout. With an alert told at 2 but a line only at 1, a chart
    // that tells both writes just the line, and both end at 2. A chart set to tell neither leaves
    // both at 0, so another chart can still report.
    const Case cases[] = {
        {"both", {true, true}, 0, 0, 1, 1, 2, 2},
        {"alert only", {true, false}, 0, 0, 1, 0, 2, 0},
        {"line only", {false, true}, 0, 0, 0, 1, 0, 2},
        {"neither", {false, false}, 0, 0, 0, 0, 0, 0},
        {"line written by another chart", {true, true}, 0, 2, 1, 0, 2, 2},
        {"alert raised by another chart", {true, true}, 2, 1, 0, 1, 2, 2},
        {"silent chart after a sounding one", {false, true}, 2, 2, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Evaluation e = dailyAt(AlertLevel::CRITICAL, 950, 1000);
        StoredValues v;
        setToldLevels(v, RuleId::DailyLoss, c.alertedBefore, c.loggedBefore);
        // This has to be asked before reportNewLevels, which raises the told levels in the same
        // record. For the chart that tells neither, the answer is no although the level is above
        // the record.
        EXPECT_EQ(hasNewLevel(e, v, c.telling), c.alerts + c.lines > 0);

        reportNewLevels(e, v, kPrefix, c.telling);

        EXPECT_EQ(e.alerts.size(), c.alerts);
        EXPECT_EQ(e.logLines.size(), c.lines);
        EXPECT_EQ(toldLevel(v, RuleId::DailyLoss, Told::Alert), c.alertedAfter);
        EXPECT_EQ(toldLevel(v, RuleId::DailyLoss, Told::Line), c.loggedAfter);
    }
}

TEST(AlertLevels, RuleThatIsOffNeitherAlertsNorChangesItsLevel) {
    Evaluation e = dailyAt(AlertLevel::BREACHED, 1200, 1000);
    e.rules[RuleId::DailyLoss].on = false;
    // Drawdown gets a level but is never switched on, so the BREACHED level alone must not be
    // enough to report it.
    e.rules[RuleId::Drawdown].level = AlertLevel::BREACHED;
    StoredValues v;
    v.levelAlerted[RuleId::DailyLoss] = 1;

    reportNewLevels(e, v, kPrefix, Telling{true, true});

    EXPECT_TRUE(e.alerts.empty());
    EXPECT_TRUE(e.logLines.empty());
    EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 1);
    EXPECT_EQ(v.levelAlerted[RuleId::Drawdown], 0);
}

// Through the engine: a record at 50,000 with a daily limit of 1,000 (warning 70, critical 90).
RuleSettings dailyRule() {
    // With these figures the warning starts at 700 used and the critical level at 900. The
    // drawdown settings keep their defaults; tests that need that rule set its type and amount
    // themselves.
    RuleSettings s;
    s.accountSize = 50000;
    s.dailyLossLimit = 1000;
    s.warningPercent = 70;
    s.criticalPercent = 90;
    return s;
}

// A record in the middle of its day: initialised, with the trade day cashAt uses by default, so an
// evaluation carries on instead of rolling over. All balances are equal, so a test only has to
// change the one it is about.
StoredValues runningRecord() {
    StoredValues v;
    v.account = kAccount;
    v.initialised = true;
    v.tradeDay = kDay;
    v.accountSize = 50000;
    v.sessionStartBalance = 50000;
    v.sessionStartEquity = 50000;
    v.highestEquity = 50000;
    v.highestClose = 50000;
    v.lastBalance = 50000;
    return v;
}

AccountSnapshot cashAt(double balance, int64_t day = kDay) {
    AccountSnapshot n;
    // Noon of the given day, half a day from either boundary, so the day number alone decides
    // whether the record rolls over.
    n.now = SessionSeconds{day * 86400 + 43200};
    n.hasAccountBalance = true;
    n.accountBalance = balance;
    return n;
}

// One evaluation of a chart that has been evaluating all along, on a record of its own group.
Evaluation evaluateAs(const RuleSettings& settings, StoredValues& stored,
                      const AccountSnapshot& snap) {
    // The session and rule keys are taken from the very settings being evaluated, so the record
    // matches whatever a test changed in them. A record that is not initialised is left untouched
    // for the engine.
    if (stored.initialised) {
        stored.session = {settings.sessionReset, snap.sessionZone};
        stored.ruleKeys = ruleKeysOf(settings);
    }
    // A new Evaluation for each call means alerts, lines and notes belong to that call alone; what
    // must last between calls is in the stored record. The clock fields are inputs and must be set
    // before the engine runs.
    Evaluation e;
    e.clockSeen = true;
    e.latestNow = snap.now;
    evaluateRulesInto(e, settings, stored, snap, kAccount, kStudyName);
    return e;
}

TEST(AlertEngine, DailyLossWalkAlertsOncePerLevelAndDay) {
    struct Step {
        int64_t day;
        double balance;
        std::string body;  // empty: no alert
        int32_t reported;
    };
    // Used is the 50,000 start less the balance: 49,400 is 60% and silent, 49,250 is 75% and
    // warns, and 49,000 is exactly the limit, which already counts as a breach. Recovering to
    // 49,500 does not re-arm a level within the day. On the next day 48,100 is 950 below the new
    // baseline and goes straight to CRITICAL.
    const Step steps[] = {
        {kDay, 49400, "", 0},
        {kDay, 49250, "Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00", 1},
        {kDay, 49240, "", 1},
        {kDay, 49200, "", 1},
        {kDay, 49500, "", 1},
        {kDay, 49050, "Daily loss CRITICAL | used 950.00 of 1,000.00 (95%) | left 50.00", 2},
        {kDay, 49300, "", 2},
        {kDay, 49050, "", 2},
        {kDay, 49000,
         "Daily loss BREACHED | used 1,000.00 of 1,000.00 (100%) | read-only, nothing was closed",
         3},
        {kDay, 49500, "", 3},
        {kDay, 49050, "", 3},
        // The roll-over re-arms; the new baseline is 49,050.
        {kDay + 1, 49050, "", 0},
        {kDay + 1, 48100, "Daily loss CRITICAL | used 950.00 of 1,000.00 (95%) | left 50.00", 2},
    };
    // One record runs through all steps, so each step depends on those before it and their order
    // cannot be changed.
    StoredValues v = runningRecord();
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        const Evaluation e = evaluateAs(dailyRule(), v, cashAt(step.balance, step.day));

        if (step.body.empty()) {
            EXPECT_TRUE(e.alerts.empty());
            // Other lines may be written on a silent step, so only those about the daily loss are
            // ruled out.
            for (const std::string& line : e.logLines) {
                EXPECT_EQ(line.find("Daily loss"), std::string::npos) << line;
            }
        } else {
            ASSERT_EQ(e.alerts.size(), 1u);
            EXPECT_EQ(e.alerts[0].rule, RuleId::DailyLoss);
            EXPECT_EQ(e.alerts[0].text, kPrefix + step.body);
            ASSERT_FALSE(e.logLines.empty());
            EXPECT_EQ(e.logLines.back(), kPrefix + step.body);
            EXPECT_TRUE(e.saveNow);
        }
        EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], step.reported);
        // The note follows the present level, not the told one: back at 49,500 after the breach
        // the record still says 3, but the note must be gone.
        const bool breached = e.rules[RuleId::DailyLoss].level == AlertLevel::BREACHED;
        EXPECT_EQ(!e.notes.empty() && e.notes.back() == kReadOnlyNote, breached);
    }
}

TEST(AlertEngine, BothRulesReachingWarningTogetherListTheDailyEventFirst) {
    RuleSettings s = dailyRule();
    s.drawdownType = DrawdownType::Static;
    s.drawdownAmount = 2000;
    StoredValues v = runningRecord();
    // The lower session start keeps both rules at WARNING for a balance of 48,500: 800 of 1,000 is
    // used for the day, and 1,500 of 2,000 down to the static floor of 48,000. From a start of
    // 50,000 the day would already be breached.
    v.sessionStartBalance = 49300;
    v.sessionStartEquity = 49300;

    const Evaluation e = evaluateAs(s, v, cashAt(48500));

    const std::string daily =
        kPrefix + "Daily loss WARNING | used 800.00 of 1,000.00 (80%) | left 200.00";
    const std::string drawdown =
        kPrefix + "Drawdown WARNING | left 500.00 of 2,000.00 | equity 48,500.00 | floor 48,000.00";
    ASSERT_EQ(e.alerts.size(), 2u);
    EXPECT_EQ(e.alerts[0].rule, RuleId::DailyLoss);
    EXPECT_EQ(e.alerts[0].text, daily);
    EXPECT_EQ(e.alerts[1].rule, RuleId::Drawdown);
    EXPECT_EQ(e.alerts[1].text, drawdown);
    EXPECT_EQ(e.logLines, (Lines{daily, drawdown}));
    EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 1);
    EXPECT_EQ(v.levelAlerted[RuleId::Drawdown], 1);
    EXPECT_TRUE(e.saveNow);
}

TEST(AlertEngine, DrawdownBreachAtAStoppedTrailingFloor) {
    RuleSettings s = dailyRule();
    s.dailyLossLimit = 0;
    s.drawdownType = DrawdownType::TrailingIntraday;
    s.drawdownAmount = 2000;
    s.floorStopsAtAccountSize = true;
    StoredValues v = runningRecord();
    // The peak less the amount gives 50,500, but the floor stops at the account size of 50,000,
    // and that is the floor the text must show.
    v.highestEquity = 52500;

    const Evaluation e = evaluateAs(s, v, cashAt(49950));

    EXPECT_EQ(e.logLines,
              Lines{kPrefix + "Drawdown BREACHED | equity 49,950.00 <= floor 50,000.00 | "
                              "read-only, nothing was closed"});
    ASSERT_EQ(e.alerts.size(), 1u);
    EXPECT_EQ(e.alerts[0].level, AlertLevel::BREACHED);
    EXPECT_EQ(v.levelAlerted[RuleId::Drawdown], 3);
    EXPECT_EQ(e.notes, Lines{kReadOnlyNote});
}

TEST(AlertEngine, RuleThatIsOffKeepsItsStoredLevel) {
    RuleSettings s = dailyRule();
    // A limit of zero is what turns the daily rule off here, through the engine. Its stored 1 must
    // be neither cleared nor raised while drawdown goes from 0 to 3 in the same call.
    s.dailyLossLimit = 0;
    s.drawdownType = DrawdownType::Static;
    s.drawdownAmount = 2000;
    StoredValues v = runningRecord();
    v.levelAlerted[RuleId::DailyLoss] = 1;

    // 3,000 below the session start: far past any daily limit, and under the static floor.
    const Evaluation e = evaluateAs(s, v, cashAt(47000));

    ASSERT_EQ(e.alerts.size(), 1u);
    EXPECT_EQ(e.alerts[0].rule, RuleId::Drawdown);
    EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 1);
    EXPECT_EQ(v.levelAlerted[RuleId::Drawdown], 3);
}

TEST(AlertEngine, NeedsInputAlertsNothing) {
    StoredValues v;
    v.account = kAccount;
    RuleSettings s = dailyRule();
    s.accountSize = 0;
    // The snapshot has no balance and the account size is zero, so there is nothing to measure
    // from; the engine must ask for input and leave the told level at 0.
    AccountSnapshot n;
    n.now = SessionSeconds{kDay * 86400};

    const Evaluation e = evaluateAs(s, v, n);

    EXPECT_TRUE(e.needsInput);
    EXPECT_TRUE(e.alerts.empty());
    EXPECT_TRUE(e.logLines.empty());
    EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 0);
}

}  // namespace
}  // namespace korvel::veskar
