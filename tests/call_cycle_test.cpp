/*
 * Drives the study through a simulated host, one call at a time, and checks what each call leaves
 * behind: the pointer and key in the chart's persistent slots, the panel, the Message Log, the
 * written outputs and the state file. An evaluation needs two calls that read the same figures, so
 * several tests settle first, then change an input, a balance or the position and look at the next
 * call. The closing table test calls the save timer directly, without a host.
 */
#include "host/call_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "store/state_file.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

using CallCycleTest = StudyFixture;

TEST_F(CallCycleTest, RegistrationThenLastCallCreatesAndFreesNothing) {
    sim::Chart& c = host.addChart();
    EXPECT_EQ(c.persistentPointer(kStatePointerSlot), nullptr);
    EXPECT_EQ(c.persistentInt(kInstanceKeySlot), 0);
    // No normal call has run, so there is no state to save or free. The last call has to cope with
    // a null pointer and a key of 0, and must not create a state just to tear it down.
    host.lastCall(c);
    EXPECT_EQ(c.persistentPointer(kStatePointerSlot), nullptr);
    EXPECT_EQ(c.persistentInt(kInstanceKeySlot), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(CallCycleTest, ForeignKeyLeavesPointerUntouched) {
    sim::Chart& c = addChart();
    int sentinel = 0;
    c.setPersistentInt(kInstanceKeySlot, 1);
    // The pointer refers to an int on the stack, so using or deleting it as an InstanceState would
    // be undefined behaviour. The key decides whether the pointer may be touched at all.
    c.setPersistentPointer(kStatePointerSlot, &sentinel);
    host.lastCall(c);
    EXPECT_EQ(c.persistentPointer(kStatePointerSlot), &sentinel);
    EXPECT_EQ(c.persistentInt(kInstanceKeySlot), 1);

    // A normal call under the foreign key starts a fresh state instead of using the pointer.
    host.call(c);
    EXPECT_NE(c.persistentPointer(kStatePointerSlot), &sentinel);
    EXPECT_NE(c.persistentPointer(kStatePointerSlot), nullptr);
    EXPECT_NE(c.persistentInt(kInstanceKeySlot), 1);
    EXPECT_NE(c.persistentInt(kInstanceKeySlot), 0);
}

TEST_F(CallCycleTest, FirstCallSettlesSecondEvaluates) {
    sim::Chart& c = addChart();
    host.call(c);
    InstanceState* s = state(c);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(c.sc().drawingCallback, nullptr);
    // The first call records its readings and logs the equity source, but stops before evaluating.
    // That is why the panel is not ready and no output is written yet.
    EXPECT_FALSE(s->panelReady);
    EXPECT_TRUE(s->settleValid);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Veskar | TR-55021 | Equity source: account data (cash balance "
                              "50,000.00 reported)"});
    EXPECT_FALSE(c.output(0).written.at(0));

    host.call(c);
    EXPECT_TRUE(s->panelReady);
    EXPECT_TRUE(s->panel.message.empty());
    EXPECT_EQ(s->panel.lines.size(), 2u);
    EXPECT_TRUE(c.output(0).written.at(0));
    EXPECT_EQ(c.output(0).values.at(0), 1000.0);
    // The state file exists from the first evaluation on.
    EXPECT_TRUE(std::filesystem::exists(stateFolder() / "TR-55021.state"));

    // The slot is checked here rather than s, which must not be used once the last call has run.
    host.lastCall(c);
    EXPECT_EQ(c.persistentPointer(kStatePointerSlot), nullptr);
}

TEST_F(CallCycleTest, NoAccountShowsTheSelectMessage) {
    sim::Chart& c = host.addChart();
    host.call(c);
    const PanelModel& p = panel(c);
    EXPECT_EQ(p.message, "Select a trade account for this chart (Trade >> Select Trade Account).");
    EXPECT_TRUE(p.messageIsWarning);
    EXPECT_EQ(p.accountLine, "");
    // One call is enough here: the message does not wait for the settle gate.
    EXPECT_TRUE(state(c)->panelReady);
    EXPECT_TRUE(messages().empty());
}

TEST_F(CallCycleTest, InvalidSettingsLogTheFirstMessageOnceUntilAValidEvaluation) {
    sim::Chart& c = addChart();
    // Two inputs are wrong at the same time, yet the panel and the log name just the first
    // problem, and the second call does not log it again.
    c.setInputDouble(3, -1);  // account size
    c.setInputDouble(4, -5);  // daily loss limit
    const std::string first = "Account size must be 0 (use the current balance) or positive.";
    host.call(c);
    host.call(c);
    EXPECT_EQ(panel(c).message, first);
    EXPECT_TRUE(panel(c).messageIsWarning);
    EXPECT_EQ(panel(c).accountLine, "TR-55021");
    EXPECT_EQ(messages(), std::vector<std::string>{"Veskar | TR-55021 | " + first});
    // Nothing was bound, evaluated or saved.
    EXPECT_FALSE(state(c)->storedLoaded);
    EXPECT_FALSE(std::filesystem::exists(stateFolder()));

    // Another first message is logged at once.
    c.setInputDouble(3, 0);
    host.call(c);
    EXPECT_EQ(messages().back(),
              "Veskar | TR-55021 | Daily loss limit must be 0 (off) or positive.");

    // A valid evaluation clears the marker, so the same problem is logged again later.
    c.setInputDouble(4, 1000);
    settleAndEvaluate(c);
    // Counted after the evaluation, which may log lines of its own, so that the difference below
    // is the repeated message alone.
    const size_t before = messages().size();
    c.setInputDouble(4, -5);
    host.call(c);
    EXPECT_EQ(messages().size(), before + 1);
    EXPECT_EQ(messages().back(),
              "Veskar | TR-55021 | Daily loss limit must be 0 (off) or positive.");
}

TEST_F(CallCycleTest, SettleGateWaitsForTheSamePairTwice) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    ASSERT_TRUE(state(c)->panelReady);
    c.output(0).values.at(0) = -7;

    // A fill: the call that sees the new quantity ends at the gate.
    c.position = ChartPosition{2, 0, 0, 0};
    // The quantity went from 0 to 2, so this reading does not match the previous one. The written
    // flag was set by the earlier evaluation and is false now, so it speaks for the latest call.
    host.call(c);
    EXPECT_FALSE(c.output(0).written.at(0));
    host.call(c);
    EXPECT_TRUE(c.output(0).written.at(0));

    // A balance figure that is NaN in every call keeps the gate closed.
    c.setInputInt(1, 2);  // equity from this chart's symbol
    // NaN compares unequal even to itself, so repeated readings never form a matching pair,
    // although the quantity stays at 2. A steady figure would pass by the second call.
    c.position = ChartPosition{2, 0, std::numeric_limits<double>::quiet_NaN(), 0};
    for (int i = 0; i < 4; ++i) {
        host.call(c);
        EXPECT_FALSE(c.output(0).written.at(0));
    }
}

TEST_F(CallCycleTest, ResetInputActsOnceAndSwitchesItselfOff) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    ASSERT_TRUE(state(c)->stored.initialised);
    c.setInputInt(26, 1);
    host.call(c);
    // The call itself sets the input back to 0; left at 1, it would wipe the stored values again
    // on the next call.
    EXPECT_EQ(c.input(26).value.intValue, 0);
    EXPECT_EQ(messages().at(messages().size() - 2), "Veskar | TR-55021 | stored values reset");
    // The same call evaluated again: a fresh first session, written at once.
    EXPECT_TRUE(state(c)->stored.initialised);
    EXPECT_NE(messages().back().find("Started for trade date"), std::string::npos);
}

TEST_F(CallCycleTest, AccountSwitchSavesTheOldAccountFirst) {
    sim::Chart& c = addChart("A-1", 50000);
    host.accounts["B-2"] = sim::AccountInfo{80000, 0, false, std::nullopt};
    settleAndEvaluate(c);
    // Raise the equity peak: changed but not saved at once.
    host.accounts["A-1"].cashBalance = 50100;
    settleAndEvaluate(c);
    ASSERT_TRUE(state(c)->dirty);
    // Amounts are stored in millionths: 50,000.00 becomes 50000000000. The file still has the old
    // peak while memory already holds 50,100.
    EXPECT_NE(fileText(stateFolder() / "A-1.state").find("heq=50000000000;"), std::string::npos);

    c.setInputText(0, "B-2");
    // A single call must write the raised peak to the old account's file before the new account
    // replaces the values in memory; in the reverse order the peak would be lost.
    host.call(c);
    EXPECT_NE(fileText(stateFolder() / "A-1.state").find("heq=50100000000;"), std::string::npos);
    EXPECT_EQ(state(c)->currentAccount, "B-2");
    EXPECT_EQ(state(c)->stored.account, "B-2");
    EXPECT_FALSE(state(c)->dirty);
}

TEST_F(CallCycleTest, LastCallSavesDirtyValues) {
    sim::Chart& c = addChart();
    settleAndEvaluate(c);
    host.accounts["TR-55021"].cashBalance = 50250;
    settleAndEvaluate(c);  // within 5 seconds of the first save: held back
    ASSERT_TRUE(state(c)->dirty);
    // This is the final chance to write the held-back balance, 50,250.00, stored as 50250000000.
    host.lastCall(c);
    EXPECT_NE(fileText(stateFolder() / "TR-55021.state").find("last=50250000000;"),
              std::string::npos);
}

TEST(PeriodicSaveTest, DueAfterFiveSecondsOrWhenTheClockWentBack) {
    struct Case {
        double now;
        double last;
        bool due;
    };
    // The limit is inclusive: 4.9 seconds is too early, 5 is due. A last save of -1e18 makes the
    // first save due at once. A clock that went back, by 1 second or by 3600, also makes it due;
    // otherwise saving would pause until the clock caught up.
    const Case cases[] = {
        {100, -1e18, true}, {104.9, 100, false}, {105, 100, true},
        {100, 100, false},  {99, 100, true},     {96400, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now << " " << c.last);
        EXPECT_EQ(periodicSaveDue(c.now, c.last), c.due);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
