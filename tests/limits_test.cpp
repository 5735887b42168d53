/*
 * Pins down how an equity figure becomes an alert level under the daily loss and drawdown rules.
 * The evaluation tests fill RuleSettings and StoredValues by hand, pass them to evaluateLimits
 * with a balance, an open profit and an equity, and read the outcome from a fresh Evaluation. Both
 * rules go from a reference amount to the room left, then to the fraction used and a level;
 * levelFromUsage is also tested alone for that last step. Further tests check that switching one
 * rule off leaves the other working, and cover the display names and nearlyEqual.
 */
#include "rules/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LimitsTest, LevelThresholdsAreInclusive) {
    RuleSettings settings;  // warning 70, critical 90
    // The room left is judged before the fraction: 1e-9 or less is a breach even at fraction 0.1,
    // while 300 left at fraction 1.5 is only critical. A NaN in either number triggers nothing by
    // itself, so NaN left with 0.95 used is still critical.
    const struct {
        double left;
        double fraction;
        AlertLevel level;
    } cases[] = {
        {300, 0.0, AlertLevel::OK},
        {300, 0.6999, AlertLevel::OK},
        {300, 0.7, AlertLevel::WARNING},
        {300, 0.6999999999995, AlertLevel::WARNING},  // within the tolerance
        {300, 0.8999, AlertLevel::WARNING},
        {300, 0.9, AlertLevel::CRITICAL},
        {300, 1.5, AlertLevel::CRITICAL},
        {1e-9, 0.1, AlertLevel::BREACHED},
        {0, 1.0, AlertLevel::BREACHED},
        {-100, 1.1, AlertLevel::BREACHED},
        {2e-9, 0.1, AlertLevel::OK},
        {nan, 0.1, AlertLevel::OK},
        {nan, 0.95, AlertLevel::CRITICAL},
        {300, nan, AlertLevel::OK},
    };
    for (const auto& c : cases) {
        // to_string prints six decimals, so the rows with 1e-9 and 2e-9 left give the same trace
        // text; tell them apart by the expected level.
        SCOPED_TRACE("left " + std::to_string(c.left) + " fraction " + std::to_string(c.fraction));
        EXPECT_EQ(levelFromUsage(c.left, c.fraction, settings), c.level);
    }

    // Shows that the thresholds come from the settings, given in percent while usage is a
    // fraction: 50 is reached at 0.5.
    RuleSettings custom;
    custom.warningPercent = 50;
    custom.criticalPercent = 60;
    EXPECT_EQ(levelFromUsage(100, 0.49, custom), AlertLevel::OK);
    EXPECT_EQ(levelFromUsage(100, 0.5, custom), AlertLevel::WARNING);
    EXPECT_EQ(levelFromUsage(100, 0.6, custom), AlertLevel::CRITICAL);
}

struct DailyCase {
    const char* name;
    // 0 measures from the starting balance, 1 from the higher of starting balance and starting
    // equity. Other numbers, such as 2, act like 0.
    int32_t measuredFrom;
    double startBalance;
    double startEquity;
    double equity;
    // With setting 1, starts of 50000 and 50400 give 50400, but 50000 and 49800 give 50000: a
    // lower equity never pulls the baseline down.
    double baseline;
    // Baseline minus equity, held at zero for a gain: equity 50500 over 50000 uses 0 and leaves
    // 1000, not 1500.
    double used;
    // Not held at zero: equity 48500 uses 1500 of 1000 and leaves -500.
    double left;
    double fraction;
    AlertLevel level;
};

TEST(LimitsTest, DailyLossRule) {
    // The NaN row expects a full 1000 left and level OK, so an unknown equity counts as no loss
    // instead of raising an alarm.
    const DailyCase cases[] = {
        {"warning", 0, 50000, 50000, 49300, 50000, 700, 300, 0.7, AlertLevel::WARNING},
        {"critical", 0, 50000, 50000, 49100, 50000, 900, 100, 0.9, AlertLevel::CRITICAL},
        {"exactly at limit", 0, 50000, 50000, 49000, 50000, 1000, 0, 1.0, AlertLevel::BREACHED},
        {"beyond limit", 0, 50000, 50000, 48500, 50000, 1500, -500, 1.5, AlertLevel::BREACHED},
        {"gain gives no room", 0, 50000, 50000, 50500, 50000, 0, 1000, 0, AlertLevel::OK},
        {"higher equity start", 1, 50000, 50400, 49700, 50400, 700, 300, 0.7, AlertLevel::WARNING},
        {"lower equity start", 1, 50000, 49800, 49700, 50000, 300, 700, 0.3, AlertLevel::OK},
        {"balance setting ignores equity", 0, 50000, 50400, 49700, 50000, 300, 700, 0.3,
         AlertLevel::OK},
        {"unknown setting uses balance", 2, 50000, 50400, 49700, 50000, 300, 700, 0.3,
         AlertLevel::OK},
        {"nan equity", 0, 50000, 50000, nan, 50000, 0, 1000, 0, AlertLevel::OK},
    };
    for (const DailyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings settings;
        settings.dailyLossLimit = 1000;
        settings.dailyLossMeasuredFrom = c.measuredFrom;
        StoredValues stored;
        stored.sessionStartBalance = c.startBalance;
        stored.sessionStartEquity = c.startEquity;
        Evaluation e;
        // Balance and open profit are only passed through to the result. The loss comes from the
        // equity: in the first row 49300 uses 700, where the balance of 49000 would give 1000.
        evaluateLimits(settings, stored, 49000, 123, c.equity, e);
        EXPECT_TRUE(e.rules[RuleId::DailyLoss].on);
        EXPECT_EQ(e.rules[RuleId::DailyLoss].limit, 1000);
        EXPECT_EQ(e.dailyBaseline, c.baseline);
        EXPECT_EQ(e.rules[RuleId::DailyLoss].used, c.used);
        EXPECT_EQ(e.rules[RuleId::DailyLoss].left, c.left);
        // The fraction comes from a division and may be off in the last bits, hence the tolerant
        // comparison; the amounts are whole numbers that a double holds exactly.
        EXPECT_DOUBLE_EQ(e.rules[RuleId::DailyLoss].usedFraction, c.fraction);
        EXPECT_EQ(e.rules[RuleId::DailyLoss].level, c.level);
        EXPECT_EQ(e.balance, 49000);
        EXPECT_EQ(e.openProfitLoss, 123);
        // Only daily settings were filled in, so this also holds the default settings to a
        // drawdown rule that is off.
        EXPECT_FALSE(e.rules[RuleId::Drawdown].on);
        EXPECT_TRUE(std::isnan(e.rules.drawdown.floor));
    }
}

TEST(LimitsTest, DailyRuleOffLeavesItsFieldsAtZero) {
    RuleSettings settings;
    settings.dailyLossLimit = 0;
    settings.drawdownType = DrawdownType::Static;
    settings.drawdownAmount = 2000;
    StoredValues stored;
    stored.sessionStartBalance = 50000;
    stored.accountSize = 50000;
    Evaluation e;
    evaluateLimits(settings, stored, 45000, 0, 45000, e);
    EXPECT_FALSE(e.rules[RuleId::DailyLoss].on);
    EXPECT_EQ(e.rules[RuleId::DailyLoss].limit, 0);
    EXPECT_EQ(e.rules[RuleId::DailyLoss].used, 0);
    EXPECT_EQ(e.rules[RuleId::DailyLoss].left, 0);
    EXPECT_EQ(e.rules[RuleId::DailyLoss].usedFraction, 0);
    EXPECT_EQ(e.rules[RuleId::DailyLoss].level, AlertLevel::OK);
    // The baseline is filled in even while the daily rule is off, so it cannot serve as a sign
    // that the rule is on.
    EXPECT_EQ(e.dailyBaseline, 50000);
    EXPECT_TRUE(e.rules[RuleId::Drawdown].on);
    // The static floor is 50000 - 2000 = 48000 and equity is 45000, so drawdown is breached
    // although the daily rule is off.
    EXPECT_EQ(e.rules[RuleId::Drawdown].level, AlertLevel::BREACHED);
}

struct DrawdownCase {
    const char* name;
    DrawdownType type;
    // When set, a trailing floor rises no further than account size plus offset: a peak of 52500
    // less 2000 gives 50500, stopped at 50000, or at 50250 with an offset of 250.
    bool floorStop;
    double offset;
    // Peak for the intraday type only; the end-of-day type uses highestClose. A 99999 in a column
    // the type must ignore would lift the floor to 97999 if it were read.
    double highestEquity;
    double highestClose;
    double equity;
    double floor;
    double left;
    // Amount minus room left, held at zero: at equity 53000 over a floor of 50000 there is 3000
    // left, more than the amount of 2000, and nothing counts as used.
    double used;
    double fraction;
    AlertLevel level;
};

TEST(LimitsTest, DrawdownFloorByType) {
    const auto intraday = DrawdownType::TrailingIntraday;
    const auto endOfDay = DrawdownType::TrailingEndOfDay;
    const auto fixed = DrawdownType::Static;
    // Account size 50,000 and amount 2,000 throughout.
    const DrawdownCase cases[] = {
        {"intraday below stop", intraday, true, 0, 51500, 0, 50500, 49500, 1000, 1000, 0.5,
         AlertLevel::OK},
        {"intraday stopped, warning", intraday, true, 0, 52500, 0, 50400, 50000, 400, 1600, 0.8,
         AlertLevel::WARNING},
        {"intraday stopped, at floor", intraday, true, 0, 52500, 0, 50000, 50000, 0, 2000, 1.0,
         AlertLevel::BREACHED},
        {"intraday stopped, room beyond amount", intraday, true, 0, 52500, 0, 53000, 50000, 3000, 0,
         0, AlertLevel::OK},
        {"intraday without stop", intraday, false, 0, 52500, 0, 50400, 50500, -100, 2100, 1.05,
         AlertLevel::BREACHED},
        {"intraday stop with offset", intraday, true, 250, 52500, 0, 51000, 50250, 750, 1250, 0.625,
         AlertLevel::OK},
        {"static ignores the stop", fixed, true, -5000, 99999, 99999, 48600, 48000, 600, 1400, 0.7,
         AlertLevel::WARNING},
        {"static without stop", fixed, false, 0, 99999, 99999, 48600, 48000, 600, 1400, 0.7,
         AlertLevel::WARNING},
        {"end of day below stop", endOfDay, true, 100, 99999, 51000, 49700, 49000, 700, 1300, 0.65,
         AlertLevel::OK},
        {"end of day stopped", endOfDay, true, 100, 0, 53000, 51900, 50100, 1800, 200, 0.1,
         AlertLevel::OK},
        {"end of day without stop", endOfDay, false, 100, 0, 53000, 51900, 51000, 900, 1100, 0.55,
         AlertLevel::OK},
        {"end of day critical", endOfDay, false, 0, 0, 51000, 49150, 49000, 150, 1850, 0.925,
         AlertLevel::CRITICAL},
    };
    for (const DrawdownCase& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings settings;
        settings.drawdownType = c.type;
        settings.drawdownAmount = 2000;
        settings.floorStopsAtAccountSize = c.floorStop;
        settings.floorStopOffset = c.offset;
        StoredValues stored;
        stored.accountSize = 50000;
        stored.highestEquity = c.highestEquity;
        stored.highestClose = c.highestClose;
        Evaluation e;
        evaluateLimits(settings, stored, c.equity, 0, c.equity, e);
        EXPECT_TRUE(e.rules[RuleId::Drawdown].on);
        EXPECT_EQ(e.rules[RuleId::Drawdown].limit, 2000);
        EXPECT_EQ(e.rules.drawdown.floor, c.floor);
        EXPECT_EQ(e.rules[RuleId::Drawdown].left, c.left);
        EXPECT_EQ(e.rules[RuleId::Drawdown].used, c.used);
        EXPECT_DOUBLE_EQ(e.rules[RuleId::Drawdown].usedFraction, c.fraction);
        EXPECT_EQ(e.rules[RuleId::Drawdown].level, c.level);
        EXPECT_FALSE(e.rules[RuleId::DailyLoss].on);
    }
}

TEST(LimitsTest, DrawdownRuleOff) {
    // The rule needs both a type other than Off and an amount above zero; a negative amount
    // switches it off, it is not taken as a size.
    const struct {
        const char* name;
        DrawdownType type;
        double amount;
    } cases[] = {
        {"type off", DrawdownType::Off, 2000},
        {"zero amount", DrawdownType::TrailingIntraday, 0},
        {"negative amount", DrawdownType::Static, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings settings;
        settings.dailyLossLimit = 1000;
        settings.drawdownType = c.type;
        settings.drawdownAmount = c.amount;
        StoredValues stored;
        stored.accountSize = 50000;
        stored.sessionStartBalance = 50000;
        Evaluation e;
        // An equity 10000 below the account size would breach any of these floors, so level OK can
        // only come from the rule being off.
        evaluateLimits(settings, stored, 40000, 0, 40000, e);
        EXPECT_FALSE(e.rules[RuleId::Drawdown].on);
        // NaN stands for "no floor", since zero could be read as a real one. It equals nothing,
        // itself included, so test it with isnan.
        EXPECT_TRUE(std::isnan(e.rules.drawdown.floor));
        EXPECT_EQ(e.rules[RuleId::Drawdown].left, 0);
        EXPECT_EQ(e.rules[RuleId::Drawdown].used, 0);
        EXPECT_EQ(e.rules[RuleId::Drawdown].level, AlertLevel::OK);
        EXPECT_TRUE(e.rules[RuleId::DailyLoss].on);
    }
}

TEST(LimitsTest, Names) {
    EXPECT_STREQ(levelName(AlertLevel::OK), "OK");
    EXPECT_STREQ(levelName(AlertLevel::WARNING), "WARNING");
    EXPECT_STREQ(levelName(AlertLevel::CRITICAL), "CRITICAL");
    EXPECT_STREQ(levelName(AlertLevel::BREACHED), "BREACHED");
    // Values that name no level still yield a printable text, the same as for OK.
    EXPECT_STREQ(levelName(static_cast<AlertLevel>(4)), "OK");
    EXPECT_STREQ(levelName(static_cast<AlertLevel>(-1)), "OK");

    EXPECT_STREQ(drawdownTypeName(DrawdownType::Off), "off");
    EXPECT_STREQ(drawdownTypeName(DrawdownType::Static), "static");
    EXPECT_STREQ(drawdownTypeName(DrawdownType::TrailingIntraday), "intraday trailing");
    EXPECT_STREQ(drawdownTypeName(DrawdownType::TrailingEndOfDay), "end-of-day trailing");
    EXPECT_STREQ(drawdownTypeName(static_cast<DrawdownType>(7)), "off");
}

TEST(LimitsTest, NearlyEqual) {
    // The limit lies between 1e-7, still equal, and 1.1e-7. It stays tight for large amounts:
    // 50000 and 50000.000001 differ. NaN is unequal even to NaN, so code that takes "not nearly
    // equal" as a change sees one every time.
    const struct {
        double a;
        double b;
        bool equal;
    } cases[] = {
        {50000, 50000, true},
        {50000, 50000.00000005, true},
        {0, 1e-7, true},
        {0, 1.1e-7, false},
        {50000, 50000.000001, false},
        {-1, 1, false},
        {nan, nan, false},
        {nan, 0, false},
        {0, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        EXPECT_EQ(nearlyEqual(c.a, c.b), c.equal);
    }
}

}  // namespace
}  // namespace korvel::veskar
