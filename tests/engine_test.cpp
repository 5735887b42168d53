/*
 * Drives evaluateRulesInto with hand-built settings, stored records and account snapshots, then
 * checks both the Evaluation it fills and the record it rewrites. Small builders make the inputs,
 * and run() puts them through one call with a new Evaluation. The StoredValues record goes in by
 * reference and carries state from one call to the next, so where a test makes several calls, each
 * expectation rests on the calls before it. Log lines and notes are compared as text, which pins
 * their wording, number format and order. The last test plays one sequence through both new and
 * reused Evaluations and compares the printed results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "account/account_snapshot.h"
#include "rules/engine.h"
#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

using Lines = std::vector<std::string>;

const std::string kAccount = "ACC";
// The expected start of a log line: study name, then account. It must stay in step with kAccount
// and with the form logPrefix builds, or the log line comparisons below fail together.
const std::string kPrefix = "Veskar | ACC | ";

const std::string kNoSourceNote =
    "This connection reports no account balance: enter the account size or today's session start "
    "balance.";
const std::string kNoBalanceNote = "The account reports no balance: enter the account size.";
const std::string kEstimatedNote = "Session start estimated: enter it if you traded earlier today";
const std::string kSizeNote = "Account size taken from the balance";

// With a midnight reset, trade day 100 is 1970-04-11.
constexpr int64_t kDay = 100;

// Noon lies well inside the day, so with a midnight reset the trade day equals the day number
// passed in: day 100 gives 100 * 86400 + 43200 = 8683200 seconds, which is 1970-04-11 12:00.
int64_t noonOf(int64_t day) {
    return day * 86400 + 43200;
}

// The base settings leave the account size unset, so a first start has to find it elsewhere. With
// a limit of 1,000, a warning is due from 700 used and the critical level from 900. The tests rely
// on this: 750 or 800 used gives a warning, 300 gives none.
RuleSettings dailyRule() {
    RuleSettings s;
    s.dailyLossLimit = 1000;
    s.warningPercent = 70;
    s.criticalPercent = 90;
    s.sessionReset = TimeOfDay{0};
    return s;
}

// A size of 0 counts as not entered, so passing 0 gives the same settings as dailyRule(). The
// tables use this to switch the size on and off.
RuleSettings dailyRuleWithSize(double accountSize) {
    RuleSettings s = dailyRule();
    s.accountSize = accountSize;
    return s;
}

// A snapshot whose source is the reported account balance. It sets no closed or daily profit, so
// the engine has no figure to work today's start back from. Open profit stays outside the balance:
// 50,000 with 300 open means an equity of 50,300.
AccountSnapshot cashAt(double balance, double open = 0, int64_t day = kDay) {
    AccountSnapshot n;
    n.now = SessionSeconds{noonOf(day)};
    n.hasAccountBalance = true;
    n.accountBalance = balance;
    n.openProfitLoss = open;
    return n;
}

// A snapshot without an account balance, where the engine must keep its own ledger: balance =
// ledgerBase + closed - ledgerCumulative. The daily figure lets it work back to the session's
// start balance.
AccountSnapshot chartAt(double closed, double daily, double open = 0, int64_t day = kDay) {
    AccountSnapshot n;
    n.now = SessionSeconds{noonOf(day)};
    n.openProfitLoss = open;
    n.hasClosedProfitLoss = true;
    n.closedProfitLoss = closed;
    n.hasDailyProfitLoss = true;
    n.dailyProfitLoss = daily;
    return n;
}

// A record that has been watching for a while: trade day 100, everything at 50,000.
StoredValues runningRecord() {
    // Ledger fields, alert levels and the entered start balance keep their defaults. Since all the
    // balances are equal, a test needs to change just the field it is about, and a snapshot of
    // 50,000 on the same day leaves the record as it was.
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

// Only the account name is set. The record belongs to kAccount but is not initialised, so the next
// evaluation with usable input is a first start.
StoredValues emptyRecord() {
    StoredValues v;
    v.account = kAccount;
    return v;
}

// The group a record of these settings belongs to (its balance source, session setting and rule
// settings), as a chart's own record carries it.
void stampGroup(StoredValues& stored, const RuleSettings& settings, const AccountSnapshot& snap) {
    // An uninitialised record is left alone because it has no values that could belong to a group
    // yet. For the others the stamp is renewed before each call, so a test can change source or
    // settings between two calls and still have the record count as the chart's own.
    if (stored.initialised) {
        stored.source = snap.hasAccountBalance ? 0 : 1;
        stored.session = {settings.sessionReset, snap.sessionZone};
        stored.ruleKeys = ruleKeysOf(settings);
    }
}

// One evaluation of a chart that has been evaluating all along (its first evaluation starts a day
// it did not see begin: see EngineFirstEvaluation).
Evaluation run(const RuleSettings& settings, StoredValues& stored, const AccountSnapshot& snap) {
    // The Evaluation is new on each call, so its log lines and flags describe this call alone,
    // while the changes to stored last beyond it. Setting latestNow to the snapshot's own time
    // makes the clock look neither advanced nor set back. Tests that need an Evaluation to live
    // through several calls use evaluateRulesInto directly.
    stampGroup(stored, settings, snap);
    Evaluation e;
    e.clockSeen = true;
    e.latestNow = snap.now;
    evaluateRulesInto(e, settings, stored, snap, kAccount, kStudyName);
    return e;
}

// An empty account still keeps both separators, which is why two spaces stand between the bars in
// the second expectation.
TEST(EngineLogPrefix, JoinsStudyAndAccount) {
    EXPECT_EQ(logPrefix("Veskar", "TR-55021"), "Veskar | TR-55021 | ");
    EXPECT_EQ(logPrefix("Veskar", ""), "Veskar |  | ");
}

TEST(EngineFirstStart, CashBalanceWithoutSettingsIsAnEstimatedStart) {
    RuleSettings s = dailyRule();
    // 61200 seconds is 17:00, so a session runs from one evening to the next and carries the date
    // of the day it ends on.
    s.sessionReset = TimeOfDay{61200};
    AccountSnapshot n = cashAt(50000);
    n.now = SessionSeconds{
        1704128400};  // 2024-01-01 17:00, the first second of the session labelled 2024-01-02
    StoredValues v = emptyRecord();

    const Evaluation e = run(s, v, n);

    EXPECT_FALSE(e.needsInput);
    EXPECT_FALSE(e.fromChartSymbol);
    EXPECT_EQ(e.tradeDateText, "2024-01-02");
    // At the very second of the reset the new session has begun, so a full day remains, not 0.
    EXPECT_EQ(e.secondsToReset, 86400);
    EXPECT_EQ(e.logLines,
              (Lines{kPrefix + "Started for trade date 2024-01-02 | session start balance "
                               "50,000.00 (estimated) | account size 50,000.00"}));
    EXPECT_EQ(e.notes, (Lines{kEstimatedNote, kSizeNote}));
    EXPECT_TRUE(e.alerts.empty());
    EXPECT_TRUE(e.changed);
    EXPECT_TRUE(e.saveNow);
    EXPECT_DOUBLE_EQ(e.balance, 50000);
    EXPECT_TRUE(e.rules[RuleId::DailyLoss].on);
    EXPECT_DOUBLE_EQ(e.dailyBaseline, 50000);

    EXPECT_TRUE(v.initialised);
    EXPECT_EQ(v.account, kAccount);
    // The stored number counts the day on which the session opened: 19723 * 86400 = 1704067200 is
    // 2024-01-01 00:00, and adding 61200 gives the snapshot's time. The label shown to the user is
    // one day later, so the two must not be compared directly under an evening reset.
    EXPECT_EQ(v.tradeDay, 19723);
    EXPECT_DOUBLE_EQ(v.accountSize, 50000);
    EXPECT_TRUE(v.accountSizeFromBalance);
    EXPECT_DOUBLE_EQ(v.sessionStartBalance, 50000);
    EXPECT_DOUBLE_EQ(v.sessionStartEquity, 50000);
    EXPECT_EQ(v.sessionStartSource, SessionStartSource::Estimated);
    EXPECT_DOUBLE_EQ(v.manualStartBalance, 0);
    EXPECT_GE(v.highestEquity, 50000);
    EXPECT_GE(v.highestClose, 50000);
    EXPECT_DOUBLE_EQ(v.lastBalance, 50000);
    // With a reported balance there is nothing to reconstruct, so no ledger is begun.
    EXPECT_FALSE(v.ledgerInitialised);
}

// Both cases have 1,200 closed in total and 300 of it today. With a size of 50,000 the ledger base
// is 50,000 and the start is worked back to 50,000 - 300 = 49,700. With 49,500 entered it goes the
// other way: 49,500 + 300 = 49,800 becomes both the base and the account size.
TEST(EngineFirstStart, ChartSymbolLedgerGetsItsBase) {
    struct Case {
        const char* name;
        double accountSize;
        double entered;
        double ledgerBase;
        double startBalance;
        // SessionStartSource as a number: 0 is RollOver, 2 is Estimated and 3 is Entered. 1 is a
        // start worked back from the daily profit, which the log does not mark as estimated.
        int32_t source;
        std::string line;
    };
    const Case cases[] = {
        {"from the account size", 50000, 0, 50000, 49700, 1,
         "Started for trade date 1970-04-11 | session start balance 49,700.00 | account size "
         "50,000.00"},
        {"from the entered start balance", 0, 49500, 49800, 49500, 3,
         "Started for trade date 1970-04-11 | session start balance 49,500.00 | account size "
         "49,800.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings s = dailyRuleWithSize(c.accountSize);
        s.sessionStartBalanceToday = c.entered;
        StoredValues v = emptyRecord();

        const Evaluation e = run(s, v, chartAt(1200, 300));

        EXPECT_FALSE(e.needsInput);
        EXPECT_TRUE(e.fromChartSymbol);
        EXPECT_TRUE(v.ledgerInitialised);
        EXPECT_DOUBLE_EQ(v.ledgerBase, c.ledgerBase);
        // The 1,200 closed before the ledger began is recorded as already contained in the base.
        // Without it the balance would count that profit a second time and come out at 51,200 in
        // the first case.
        EXPECT_DOUBLE_EQ(v.ledgerCumulative, 1200);
        EXPECT_DOUBLE_EQ(e.balance, c.ledgerBase);
        EXPECT_DOUBLE_EQ(v.sessionStartBalance, c.startBalance);
        EXPECT_EQ(static_cast<int32_t>(v.sessionStartSource), c.source);
        EXPECT_EQ(e.logLines, Lines{kPrefix + c.line});
        EXPECT_TRUE(e.saveNow);
    }
    // Without the estimate there is nothing to note.
    StoredValues v = emptyRecord();
    EXPECT_TRUE(run(dailyRuleWithSize(50000), v, chartAt(1200, 300)).notes.empty());
}

// The start equity is the higher of start balance and equity: 51,000 with -200 open stays at
// 51,000, not 50,800. Open profit raises the equity peak but not the highest close, hence 50,300
// against 50,000 in the first case. In the last case equity is 49,800 + 100 = 49,900, yet both
// peaks are 50,000 because they do not begin below the account size.
TEST(EngineFirstStart, BaselinesAndPeaks) {
    struct Case {
        const char* name;
        double accountSize;
        double highestSoFar;
        double entered;
        double cash;
        double open;
        double startBalance;
        int32_t source;
        double startEquity;
        double highestEquity;
        double highestClose;
    };
    const Case cases[] = {
        {"equity above balance", 0, 0, 0, 50000, 300, 50000, 2, 50300, 50300, 50000},
        {"balance above the size", 50000, 0, 0, 51000, -200, 51000, 2, 51000, 51000, 51000},
        {"highest balance so far", 50000, 52000, 0, 51000, 0, 51000, 2, 51000, 52000, 52000},
        {"entered start balance", 50000, 0, 49500, 49800, 100, 49500, 3, 49900, 50000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings s = dailyRuleWithSize(c.accountSize);
        // This input lifts the two peaks and leaves the session's baselines alone: with 52,000
        // entered and 51,000 in cash, the start balance is still 51,000.
        s.highestBalanceSoFar = c.highestSoFar;
        s.sessionStartBalanceToday = c.entered;
        StoredValues v = emptyRecord();

        run(s, v, cashAt(c.cash, c.open));

        EXPECT_DOUBLE_EQ(v.sessionStartBalance, c.startBalance);
        EXPECT_EQ(static_cast<int32_t>(v.sessionStartSource), c.source);
        EXPECT_DOUBLE_EQ(v.sessionStartEquity, c.startEquity);
        EXPECT_DOUBLE_EQ(v.highestEquity, c.highestEquity);
        EXPECT_DOUBLE_EQ(v.highestClose, c.highestClose);
        EXPECT_DOUBLE_EQ(v.manualStartBalance, c.entered);
        EXPECT_DOUBLE_EQ(v.lastBalance, c.cash);
    }
}

// Two kinds of unusable balance are told apart. One of 1e13 is treated as if none were reported,
// so the chart symbol becomes the source and its note asks for a size or a start balance. One of
// -20 is accepted as the source but cannot serve as a size, so the other note appears and
// fromChartSymbol stays false.
TEST(EngineNeedsInput, StopsWithANoteAndStoresNothing) {
    struct Case {
        const char* name;
        AccountSnapshot snapshot;
        bool foreignRecord;
        std::string note;
        bool fromChartSymbol;
    };
    const Case cases[] = {
        {"chart symbol, no size, nothing entered", chartAt(0, 0), false, kNoSourceNote, true},
        {"cash balance of 1e13 is not usable", cashAt(1e13), false, kNoSourceNote, true},
        {"cash balance not positive", cashAt(-20), false, kNoBalanceNote, false},
        {"foreign record is dropped first", chartAt(0, 0), true, kNoSourceNote, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues v = emptyRecord();
        // An initialised record of another account must not help this one to start. If its size of
        // 50,000 were used, the evaluation would go through instead of asking for input.
        if (c.foreignRecord) {
            v = runningRecord();
            v.account = "OTHER";
        }

        const Evaluation e = run(dailyRule(), v, c.snapshot);

        EXPECT_TRUE(e.needsInput);
        EXPECT_EQ(e.fromChartSymbol, c.fromChartSymbol);
        EXPECT_EQ(e.notes, Lines{c.note});
        EXPECT_TRUE(e.logLines.empty());
        EXPECT_TRUE(e.alerts.empty());
        EXPECT_FALSE(e.rules[RuleId::DailyLoss].on);
        // NaN stands for "no floor known". A 0 here would read as a real floor.
        EXPECT_TRUE(std::isnan(e.rules.drawdown.floor));
        // This holds even where the foreign record was dropped: clearing it in memory does not ask
        // for a write.
        EXPECT_FALSE(e.changed);
        EXPECT_FALSE(e.saveNow);
        // Nothing stored but whose values they would be.
        StoredValues expected = emptyRecord();
        // The engine may fill in these three even without starting, so they are copied over and
        // the comparison then covers the remaining fields.
        expected.source = v.source;
        expected.session = v.session;
        expected.ruleKeys = v.ruleKeys;
        EXPECT_EQ(v, expected);
    }
}

// The stored numbers tell what the closed profit was last time: lastBalance - ledgerBase +
// ledgerCumulative. In the first case that is 50,800 - 50,000 + 0 = 800, and a reported 0 means
// the statistics were cleared. In the third it is 50,000 - 49,000 - 1,000 = 0, so a 0 now is no
// change, although the ledger has a history.
TEST(EngineLedger, ClearedStatisticsAreDetectedOnce) {
    struct Case {
        const char* name;
        double ledgerBase;
        double ledgerCumulative;
        double lastBalance;
        bool hasClosed;
        double closed;
        bool cleared;
        double balance;
        double baseAfter;
        double cumulativeAfter;
    };
    const Case cases[] = {
        {"800 dropped to 0", 50000, 0, 50800, true, 0, true, 50800, 50800, 0},
        {"0 and still 0", 50000, 0, 50000, true, 0, false, 50000, 50000, 0},
        {"0 after an earlier base", 49000, -1000, 50000, true, 0, false, 50000, 49000, -1000},
        {"trading goes on", 50000, 0, 50800, true, 600, false, 50600, 50000, 0},
        {"missing figure counts as 0", 50000, 0, 50800, false, 0, false, 50000, 50000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues v = runningRecord();
        v.ledgerInitialised = true;
        v.ledgerBase = c.ledgerBase;
        v.ledgerCumulative = c.ledgerCumulative;
        v.lastBalance = c.lastBalance;
        v.highestEquity = c.lastBalance;
        AccountSnapshot n = chartAt(c.closed, 0);
        // A missing figure and a reported 0 lead to the same balance, 50,000, but only the
        // reported 0 counts as clearing. A gap in the data therefore must not move the base.
        n.hasClosedProfitLoss = c.hasClosed;

        const Evaluation e = run(dailyRuleWithSize(50000), v, n);

        const Lines expected =
            c.cleared ? Lines{kPrefix +
                              "Trade statistics were cleared | balance continues from 50,800.00"}
                      : Lines{};
        EXPECT_EQ(e.logLines, expected);
        EXPECT_DOUBLE_EQ(e.balance, c.balance);
        EXPECT_DOUBLE_EQ(v.ledgerBase, c.baseAfter);
        EXPECT_DOUBLE_EQ(v.ledgerCumulative, c.cumulativeAfter);
        EXPECT_EQ(e.saveNow, c.cleared);

        // Rebasing makes the detection happen once: the base is now 50,800 with a cumulative of 0,
        // so the previous closed profit works out as 0 and the same snapshot raises no second
        // line. The balance has to stay put as well.
        const Evaluation again = run(dailyRuleWithSize(50000), v, n);
        EXPECT_TRUE(again.logLines.empty());
        EXPECT_DOUBLE_EQ(again.balance, c.balance);
    }
}

// The entry outranks the running ledger. From the old base the balance would be 50,000 + 800 =
// 50,800; from the entry it is 49,800 + 300 earned today = 50,100. That becomes the new base, with
// the 800 closed so far marked as contained in it.
TEST(EngineLedger, EnteredStartBalanceRebasesTheLedger) {
    StoredValues v = runningRecord();
    v.ledgerInitialised = true;
    v.ledgerBase = 50000;
    v.lastBalance = 50800;
    RuleSettings s = dailyRuleWithSize(50000);
    s.sessionStartBalanceToday = 49800;

    const Evaluation e = run(s, v, chartAt(800, 300));

    EXPECT_DOUBLE_EQ(v.ledgerBase, 50100);
    EXPECT_DOUBLE_EQ(v.ledgerCumulative, 800);
    EXPECT_DOUBLE_EQ(e.balance, 50100);
    EXPECT_DOUBLE_EQ(v.sessionStartBalance, 49800);
    EXPECT_DOUBLE_EQ(v.sessionStartEquity, 50000);  // the higher stored start equity stays
    EXPECT_EQ(e.logLines, Lines{kPrefix + "Session start balance entered: 49,800.00"});
}

// The ledger of 40,000 and 900 is out of date once a real balance has been seen. When the chart
// symbol takes over again, the base is the last balance, 50,200, rather than the old ledger or the
// account size of 50,000, and the 500 closed by then counts as already included.
TEST(EngineLedger, CashBalanceForgetsTheLedgerAndALaterBaseStartsFromTheLastBalance) {
    StoredValues v = runningRecord();
    v.ledgerInitialised = true;
    v.ledgerBase = 40000;
    v.ledgerCumulative = 900;

    const Evaluation withCash = run(dailyRuleWithSize(50000), v, cashAt(50200));
    EXPECT_FALSE(v.ledgerInitialised);
    // Dropping the ledger is saved at once, even though it writes no log line of its own.
    EXPECT_TRUE(withCash.saveNow);

    const Evaluation withLedger = run(dailyRuleWithSize(50000), v, chartAt(500, 0));
    EXPECT_TRUE(v.ledgerInitialised);
    EXPECT_DOUBLE_EQ(v.ledgerBase, 50200);
    EXPECT_DOUBLE_EQ(v.ledgerCumulative, 500);
    EXPECT_DOUBLE_EQ(withLedger.balance, 50200);
    EXPECT_TRUE(withLedger.logLines.empty());
}

// The start balance comes from the snapshot, 50,000, and the start equity adds the open 150. The
// previous day's entered start of 49,000 does not carry over, and both alert levels return to 0 so
// that the new session can alert again.
TEST(EngineRollOver, NewSessionTakesBaselinesAndReArmsAlerts) {
    struct Case {
        int64_t today;
        std::string label;
        // Going from day 100 to 103 skips 101 and 102. The last balance in the record is then from
        // day 100, and the extra text in the log says so.
        bool dayPassedUnseen;
    };
    const Case cases[] = {
        {101, "1970-04-12", false},
        {103, "1970-04-14", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today);
        StoredValues v = runningRecord();
        v.sessionStartBalance = 49000;
        v.sessionStartEquity = 49100;
        v.sessionStartSource = SessionStartSource::Entered;
        v.levelAlerted[RuleId::DailyLoss] = 2;
        v.levelAlerted[RuleId::Drawdown] = 1;

        const Evaluation e = run(dailyRule(), v, cashAt(50000, 150, c.today));

        std::string line = kPrefix + "New session " + c.label +
                           " | start balance 50,000.00 | highest close 50,000.00";
        if (c.dayPassedUnseen) {
            line += " | closing balance taken from the last session seen";
        }
        EXPECT_EQ(e.logLines, Lines{line});
        EXPECT_EQ(v.tradeDay, c.today);
        EXPECT_DOUBLE_EQ(v.sessionStartBalance, 50000);
        EXPECT_DOUBLE_EQ(v.sessionStartEquity, 50150);
        EXPECT_EQ(v.sessionStartSource, SessionStartSource::RollOver);
        EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 0);
        EXPECT_EQ(v.levelAlerted[RuleId::Drawdown], 0);
        EXPECT_TRUE(e.changed);
        EXPECT_TRUE(e.saveNow);
    }
}

// A record of a later trade day than the chart's clock (a clock behind, or set back) is kept
// apart: the chart keeps its own day, tells it once and starts no session.
TEST(EngineRollOver, ARecordAheadOfTheClockIsKeptApart) {
    // The clock is on day 99 while the record says 100. The alert level of 2 matters too: if it
    // were carried into the chart's own day, the warning of level 1 expected below would be held
    // back.
    StoredValues v = runningRecord();
    v.lastBalance = 50300;
    v.levelAlerted[RuleId::DailyLoss] = 2;
    Evaluation e;
    e.clockSeen = true;
    e.latestNow = cashAt(0, 0, kDay - 1).now;
    const RuleSettings s = dailyRule();
    // One Evaluation serves both calls, so afterwards it shows the second call's lines. The first
    // call starts the day at max(50,300, 50,000) = 50,300, where 300 used gives no alert. The
    // second, at 49,500, has 800 used and warns.
    for (const double balance : {50000.0, 49500.0}) {
        stampGroup(v, s, cashAt(balance, 0, kDay - 1));
        evaluateRulesInto(e, s, v, cashAt(balance, 0, kDay - 1), kAccount, kStudyName);
        EXPECT_EQ(v.tradeDay, kDay - 1);
    }
    // Told at the first call only (the second tells its level); the day starts from the higher
    // of the last balance seen and the balance then, as one the chart did not see begin.
    EXPECT_EQ(e.logLines,
              Lines{kPrefix + "Daily loss WARNING | used 800.00 of 1,000.00 (80%) | left 200.00"});
    EXPECT_DOUBLE_EQ(v.sessionStartBalance, 50300);
    EXPECT_EQ(v.sessionStartSource, SessionStartSource::Estimated);
    EXPECT_DOUBLE_EQ(e.rules[RuleId::DailyLoss].used, 800);

    // A new record and a single call catch the line about the record being ahead, which the loop
    // above has already overwritten.
    StoredValues fresh = runningRecord();
    const Evaluation first = run(s, fresh, cashAt(50000, 0, kDay - 1));
    EXPECT_EQ(first.logLines,
              Lines{kPrefix + "State file holds trade date 1970-04-11, ahead of this chart's clock "
                              "(1970-04-10): kept apart"});
}

// At the roll-over the previous session's last balance, 51,200, is taken as its close before the
// floor is worked out: 51,200 - 2,000 = 49,200. In the reverse order the floor would be 48,900 for
// this call. The equity peak of 51,300 plays no part in this drawdown type.
TEST(EngineRollOver, LastBalanceBecomesTheHighestCloseBeforeTheFloor) {
    RuleSettings s = dailyRule();
    s.drawdownType = DrawdownType::TrailingEndOfDay;
    s.drawdownAmount = 2000;
    StoredValues v = runningRecord();
    v.lastBalance = 51200;
    v.highestClose = 50900;
    v.highestEquity = 51300;

    const Evaluation e = run(s, v, cashAt(51000, 0, kDay + 1));

    EXPECT_DOUBLE_EQ(v.highestClose, 51200);
    EXPECT_DOUBLE_EQ(e.rules.drawdown.floor, 49200);
    EXPECT_EQ(e.logLines,
              Lines{kPrefix + "New session 1970-04-12 | start balance 51,000.00 | highest "
                              "close 51,200.00"});

    // A lower closing balance never lowers the peak.
    const Evaluation next = run(s, v, cashAt(50500, 0, kDay + 2));
    EXPECT_DOUBLE_EQ(v.highestClose, 51200);
    EXPECT_DOUBLE_EQ(next.rules.drawdown.floor, 49200);
}

// The size in the settings replaces one taken from the balance and clears the flag that says so.
// The new size is stored, so the second call finds no difference and logs nothing.
TEST(EngineSettings, AccountSizeChangeIsTakenOverOnce) {
    StoredValues v = runningRecord();
    v.accountSizeFromBalance = true;

    const Evaluation first = run(dailyRuleWithSize(100000), v, cashAt(50000));
    EXPECT_EQ(first.logLines, Lines{kPrefix + "Account size changed from 50,000.00 to 100,000.00"});
    EXPECT_DOUBLE_EQ(v.accountSize, 100000);
    EXPECT_FALSE(v.accountSizeFromBalance);
    EXPECT_TRUE(first.saveNow);

    const Evaluation second = run(dailyRuleWithSize(100000), v, cashAt(50000));
    EXPECT_TRUE(second.logLines.empty());
    EXPECT_FALSE(second.saveNow);

    // 0 means nothing is entered, not a size of 0: the stored 100,000 stays.
    const Evaluation zeroSetting = run(dailyRuleWithSize(0), v, cashAt(50000));
    EXPECT_TRUE(zeroSetting.logLines.empty());
    EXPECT_DOUBLE_EQ(v.accountSize, 100000);
}

// A single Evaluation runs through the steps, so whatever one call leaves in it is there for the
// next. On the second day the entry is still 49,500, yet the roll-over's 49,800 stands because
// that entry has been used. After the input goes to 0 and back it counts as new.
TEST(EngineSettings, EnteredStartBalanceIsAppliedOncePerEntry) {
    struct Step {
        int64_t day;
        double entered;
        std::string line;
        double startBalance;
        int32_t source;
        // The last entry applied. It stays at 49,500 while the input is 0, so comparing this value
        // with the input is not enough to recognise the new entry in the last step.
        double manual;
    };
    const std::string entered = kPrefix + "Session start balance entered: 49,500.00";
    const std::string newSession = kPrefix +
                                   "New session 1970-04-12 | start balance 49,800.00 | highest "
                                   "close 50,000.00";
    // The entry stays applied through a later day (it is never applied again there) until the
    // input is set back to 0 and the value entered again.
    const Step steps[] = {
        {kDay, 49500, entered, 49500, 3, 49500},        {kDay, 49500, "", 49500, 3, 49500},
        {kDay + 1, 49500, newSession, 49800, 0, 49500}, {kDay + 1, 0, "", 49800, 0, 49500},
        {kDay + 1, 49500, entered, 49500, 3, 49500},
    };
    StoredValues v = runningRecord();
    Evaluation e;
    e.clockSeen = true;
    // The balance passed here has no effect; the call just supplies the time, noon of day 100.
    e.latestNow = cashAt(0).now;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        RuleSettings s = dailyRule();
        s.sessionStartBalanceToday = step.entered;
        stampGroup(v, s, cashAt(49800, 0, step.day));

        evaluateRulesInto(e, s, v, cashAt(49800, 0, step.day), kAccount, kStudyName);

        EXPECT_EQ(e.logLines, step.line.empty() ? Lines{} : Lines{step.line});
        EXPECT_DOUBLE_EQ(v.sessionStartBalance, step.startBalance);
        EXPECT_EQ(static_cast<int32_t>(v.sessionStartSource), step.source);
        EXPECT_DOUBLE_EQ(v.manualStartBalance, step.manual);
    }
}

// The order of the steps changes the figures, not just the log. The entry of 49,500 must follow
// the roll-over, which would otherwise overwrite it with 48,700. The alert comes last because it
// needs the final start: 49,500 - 48,700 = 800 used, where the roll-over's own start would give 0
// and no warning.
TEST(EngineSettings, LinesOfOneEvaluationComeInStepOrder) {
    RuleSettings s = dailyRuleWithSize(60000);
    s.sessionStartBalanceToday = 49500;
    StoredValues v = runningRecord();

    const Evaluation e = run(s, v, cashAt(48700, 0, kDay + 1));

    EXPECT_EQ(
        e.logLines,
        (Lines{kPrefix + "Account size changed from 50,000.00 to 60,000.00",
               kPrefix + "New session 1970-04-12 | start balance 48,700.00 | highest close "
                         "50,000.00",
               kPrefix + "Session start balance entered: 49,500.00",
               kPrefix + "Daily loss WARNING | used 800.00 of 1,000.00 (80%) | left 200.00"}));
    // The entry overrides the roll-over's baseline, and the higher start equity wins.
    EXPECT_DOUBLE_EQ(v.sessionStartBalance, 49500);
    EXPECT_DOUBLE_EQ(v.sessionStartEquity, 49500);
    EXPECT_EQ(v.sessionStartSource, SessionStartSource::Entered);
    EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 1);
}

// The input works as a lower bound for both peaks. Setting it back to 0 withdraws nothing, so a
// value once taken over stays in the record.
TEST(EngineSettings, HighestBalanceSoFarRaisesBothPeaksAndNeverLowersThem) {
    RuleSettings s = dailyRule();
    s.highestBalanceSoFar = 52000;
    StoredValues v = runningRecord();
    v.highestEquity = 50500;

    const Evaluation e = run(s, v, cashAt(50000));
    EXPECT_DOUBLE_EQ(v.highestEquity, 52000);
    EXPECT_DOUBLE_EQ(v.highestClose, 52000);
    EXPECT_TRUE(e.saveNow);

    s.highestBalanceSoFar = 0;
    run(s, v, cashAt(50000));
    EXPECT_DOUBLE_EQ(v.highestEquity, 52000);
    EXPECT_DOUBLE_EQ(v.highestClose, 52000);
}

// changed means that the record differs and should be written at some point; saveNow marks what
// cannot wait. Moving peaks and balances set just the first. A new day, entry, alert level or
// account size sets both, since losing one of those would repeat an alert or lose a baseline.
TEST(EngineChangeFlags, UrgentAndFollowingChanges) {
    struct Case {
        const char* name;
        double cash;
        double open;
        int64_t day;
        double accountSize;
        double entered;
        double storedManual;
        bool changed;
        bool saveNow;
    };
    const Case cases[] = {
        {"nothing moved", 50000, 0, kDay, 50000, 0, 0, false, false},
        {"equity peak up by 10", 50000, 10, kDay, 50000, 0, 0, true, false},
        {"peak within the tolerance", 50000, 5e-8, kDay, 50000, 0, 0, false, false},
        {"balance fell", 49900, 0, kDay, 50000, 0, 0, true, false},
        {"same entry kept", 50000, 0, kDay, 50000, 49500, 49500, false, false},
        {"new entry", 50000, 0, kDay, 50000, 49800, 49500, true, true},
        {"new trade day", 50000, 0, kDay + 1, 50000, 0, 0, true, true},
        {"new alert level", 49250, 0, kDay, 50000, 0, 0, true, true},
        {"account size changed", 50000, 0, kDay, 60000, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings s = dailyRuleWithSize(c.accountSize);
        s.sessionStartBalanceToday = c.entered;
        StoredValues v = runningRecord();
        // The entry stored as already applied. With 49,500 here and in the settings nothing
        // happens, although the session start is still 50,000; with 49,800 in the settings the
        // entry is new.
        v.manualStartBalance = c.storedManual;

        const Evaluation e = run(s, v, cashAt(c.cash, c.open, c.day));

        EXPECT_EQ(e.changed, c.changed);
        EXPECT_EQ(e.saveNow, c.saveNow);
    }
}

// A record is thrown away if it belongs to another account or has no size from either the record
// or the settings. If the settings supply the size, the rest is kept. The peak of 90,000 and the
// alert level of 3 serve as markers: they survive in the kept record and are gone after a restart.
TEST(EngineRecordGuard, ForeignOrSizelessRecordsStartAfresh) {
    struct Case {
        const char* name;
        std::string storedAccount;
        double storedSize;
        double sizeSetting;
        bool restarts;
    };
    const Case cases[] = {
        {"another account's record", "OTHER", 50000, 0, true},
        {"initialised without a size", kAccount, 0, 0, true},
        {"size from the settings keeps it", kAccount, 0, 50000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoredValues v = runningRecord();
        v.account = c.storedAccount;
        v.accountSize = c.storedSize;
        v.highestEquity = 90000;
        v.levelAlerted[RuleId::DailyLoss] = 3;

        const Evaluation e = run(dailyRuleWithSize(c.sizeSetting), v, cashAt(50000));

        // ASSERT rather than EXPECT, because logLines[0] is read below and must exist.
        ASSERT_EQ(e.logLines.size(), 1u);
        EXPECT_EQ(v.account, kAccount);
        EXPECT_TRUE(v.initialised);
        EXPECT_DOUBLE_EQ(v.accountSize, 50000);
        EXPECT_TRUE(e.saveNow);
        if (c.restarts) {
            // rfind with position 0 can match only at the very start, so this checks how the line
            // begins and leaves the rest open.
            EXPECT_EQ(e.logLines[0].rfind(kPrefix + "Started for trade date 1970-04-11", 0), 0u);
            EXPECT_DOUBLE_EQ(v.highestEquity, 50000);
            EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 0);
        } else {
            EXPECT_EQ(e.logLines[0], kPrefix + "Account size changed from 0.00 to 50,000.00");
            EXPECT_DOUBLE_EQ(v.highestEquity, 90000);
            EXPECT_EQ(v.levelAlerted[RuleId::DailyLoss], 3);
        }
    }
}

// Everything an evaluation carries, one line each.
Lines describe(const Evaluation& e) {
    // NaN is not equal to itself, so results are compared as text, with one fixed word for it.
    // to_string prints six decimals, so smaller differences do not show. clockSeen and latestNow
    // are not printed.
    auto n = [](double x) { return std::isnan(x) ? std::string("nan") : std::to_string(x); };
    Lines out = {
        std::to_string(e.needsInput) + std::to_string(e.fromChartSymbol) +
            std::to_string(e.rules[RuleId::DailyLoss].on) +
            std::to_string(e.rules[RuleId::Drawdown].on) + std::to_string(e.changed) +
            std::to_string(e.saveNow),
        n(e.rules[RuleId::DailyLoss].limit) + " " + n(e.rules[RuleId::DailyLoss].used) + " " +
            n(e.rules[RuleId::DailyLoss].left) + " " + n(e.rules[RuleId::DailyLoss].usedFraction) +
            " " + std::to_string(static_cast<int>(e.rules[RuleId::DailyLoss].level)),
        n(e.rules[RuleId::Drawdown].limit) + " " + n(e.rules[RuleId::Drawdown].used) + " " +
            n(e.rules[RuleId::Drawdown].left) + " " + n(e.rules[RuleId::Drawdown].usedFraction) +
            " " + std::to_string(static_cast<int>(e.rules[RuleId::Drawdown].level)),
        n(e.rules.drawdown.floor) + " " + n(e.equity) + " " + n(e.balance) + " " +
            n(e.openProfitLoss) + " " + n(e.dailyBaseline) + " " + std::to_string(e.secondsToReset),
        "date " + e.tradeDateText};
    // Each list has its own leading word, so an entry that turns up in the wrong list makes the
    // texts differ, as does one left over from an earlier call.
    for (const AlertEvent& a : e.alerts) {
        out.push_back("alert " + std::to_string(static_cast<int>(a.rule)) + " " +
                      std::to_string(static_cast<int>(a.level)) + " " + a.text);
    }
    for (const std::string& line : e.logLines) {
        out.push_back("log " + line);
    }
    for (const std::string& note : e.notes) {
        out.push_back("note " + note);
    }
    return out;
}

// An evaluation written over the previous call's, as the call cycle does, comes out the same as
// a fresh one through first start, alerts, roll-overs, a changed reset time and a missing balance.
TEST(EngineReusedEvaluation, EqualsAFreshOneCallAfterCall) {
    struct Call {
        const char* name;
        RuleSettings settings;
        AccountSnapshot snapshot;
    };
    // Noon is before 17:00, so under this reset noon of day 101 lies in the session that opened on
    // the evening of day 100. The changed reset thus moves the session's bounds without any time
    // passing.
    RuleSettings evening = dailyRuleWithSize(50000);
    evening.sessionReset = TimeOfDay{61200};
    RuleSettings noSize = dailyRule();
    // The steps build on each other, so their order matters. From a start of 50,000, a balance of
    // 49,200 uses 800 and warns, and 48,900 is past the limit of 1,000. Repeating the breach shows
    // that alerts and log lines of the previous call are cleared, not handed out again.
    const Call calls[] = {
        {"first start", dailyRule(), cashAt(50000)},
        {"steady", dailyRule(), cashAt(50000)},
        {"warning", dailyRule(), cashAt(49200)},
        {"breached", dailyRule(), cashAt(48900, -20)},
        {"still breached", dailyRule(), cashAt(48900, -20)},
        {"next day", dailyRule(), cashAt(48900, 0, kDay + 1)},
        {"same day, evening reset", evening, cashAt(48900, 0, kDay + 1)},
        {"two days on", evening, cashAt(49100, 5, kDay + 3)},
        {"chart symbol", noSize, chartAt(-900, -100, 0, kDay + 3)},
        {"back to the balance", dailyRule(), cashAt(49100, 5, kDay + 3)},
    };
    // Each way has its own record because a call changes the one it is given. Sharing a record
    // would let the first call use up the roll-over or alert that the second is meant to show too.
    StoredValues freshStored = emptyRecord();
    StoredValues reusedStored = emptyRecord();
    Evaluation reused;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        const Evaluation fresh = run(c.settings, freshStored, c.snapshot);
        // This path skips stampGroup, so the record carries whatever group the previous call left
        // in it, while run() stamps the new settings and source beforehand. The printed results
        // must agree in spite of that.
        evaluateRulesInto(reused, c.settings, reusedStored, c.snapshot, kAccount, kStudyName);
        EXPECT_EQ(describe(reused), describe(fresh));
    }
    // A record that cannot start: the early return leaves only its note.
    StoredValues empty = emptyRecord();
    evaluateRulesInto(reused, noSize, empty, chartAt(0, 0), kAccount, kStudyName);
    StoredValues emptyAgain = emptyRecord();
    EXPECT_EQ(describe(reused), describe(run(noSize, emptyAgain, chartAt(0, 0))));
}

}  // namespace
}  // namespace korvel::veskar
