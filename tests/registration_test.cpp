/*
 * Pins down what the study registers with its host: names, version, description, inputs and
 * outputs. Adding a chart to the simulated host is enough to register, and the test then compares
 * the chart's slots with tables of expected values. Inputs are looked up by the number in their
 * row, outputs by their position in the table. A deliberate change to a label, default, limit or
 * colour therefore has to be made here as well.
 */
#include <gtest/gtest.h>

#include "study_fixture.h"

namespace korvel::veskar::testing {
namespace {

// One row per input. A single double carries the default of every kind, which is exact for the
// indexes, flags and 24-bit colours used here. A maximum of 0 marks an input without limits; the
// minimum cannot serve for that, since several limited inputs start at 0.
struct ExpectedInput {
    int32_t number;
    const char* label;
    int32_t kind;
    double defaultValue;  // list index, yes/no, number, colour or fraction of a day
    const char* items;    // list items or nullptr
    double minimum;
    double maximum;  // both 0: no limits
};

// 17:00 as a fraction of a day, about 0.7083.
constexpr double kDay = 17.0 / 24.0;

// List items are separated by semicolons and list defaults count from 0, so the 2 of "Rule preset"
// selects "Trailing end-of-day, stops at start". Text inputs carry 0 here, and their content is
// not covered by the table.
const ExpectedInput kInputs[] = {
    {0, "Trade account (blank = chart's account)", 26, 0, nullptr, 0, 0},
    {1, "Equity source", 22, 0, "Automatic;Account data;This chart's symbol", 0, 0},
    {2, "Rule preset", 22, 2,
     "Custom;Trailing intraday, stops at start;Trailing end-of-day, stops at start;Static "
     "drawdown",
     0, 0},
    {3, "Account size (0 = current balance)", 23, 0, nullptr, 0, 1e12},
    {4, "Daily loss limit (0 = off)", 23, 1000, nullptr, 0, 1e12},
    {5, "Daily loss measured from", 22, 0,
     "Session start balance;Higher of balance and equity at session start", 0, 0},
    {6, "Drawdown type (Custom preset)", 22, 3, "Off;Static;Trailing intraday;Trailing end-of-day",
     0, 0},
    {7, "Drawdown amount", 23, 2000, nullptr, 0, 1e12},
    {8, "Floor stops at account size (Custom preset)", 5, 1, nullptr, 0, 0},
    {9, "Floor stop offset above account size", 23, 0, nullptr, 0, 1e12},
    {10, "Highest balance so far (0 = track from now)", 23, 0, nullptr, 0, 1e12},
    {11, "Session start balance today (0 = automatic)", 23, 0, nullptr, 0, 1e12},
    {12, "Session reset time", 25, kDay, nullptr, 0, 0},
    {13, "Warning at % of limit used", 2, 70, nullptr, 1, 99},
    {14, "Critical at % of limit used", 2, 90, nullptr, 2, 100},
    {15, "Alert sound", 15, 2, nullptr, 0, 0},
    {16, "Play alert sound", 5, 1, nullptr, 0, 0},
    {17, "Write to Message Log", 5, 1, nullptr, 0, 0},
    {18, "Panel position", 22, 2, "Top left;Top right;Bottom left;Bottom right", 0, 0},
    {19, "Panel text size (points)", 11, 10, nullptr, 7, 24},
    {20, "Panel theme", 22, 0, "Dark;Light", 0, 0},
    {21, "OK colour", 14, 0x76C002, nullptr, 0, 0},
    {22, "Warning colour", 14, 0x54B5F2, nullptr, 0, 0},
    {23, "Critical colour", 14, 0x7171F8, nullptr, 0, 0},
    {24, "Breached colour", 14, 0x7171F8, nullptr, 0, 0},
    {25, "Show breach price lines", 5, 1, nullptr, 0, 0},
    {26, "Reset stored values (once)", 5, 0, nullptr, 0, 0},
    {27, "Profit target (0 = off)", 23, 0, nullptr, 0, 1e12},
    {28, "Minimum trading days (0 = off)", 11, 0, nullptr, 0, 1000},
    {29, "Best day at most % of profit (0 = off)", 2, 0, nullptr, 0, 100},
    {30, "Trading days so far", 11, 0, nullptr, 0, 1000},
    {31, "Best day so far", 23, 0, nullptr, 0, 1e12},
    {32, "Trading days count", 22, 0,
     "A day with an entry;A day with any fill;A day with a closed trade or an open position", 0, 0},
    {33, "More accounts to watch (separated by ;)", 26, 0, nullptr, 0, 0},
};

// Picks the default's field that belongs to the slot's kind and widens it to double, so one
// comparison serves the whole table. Kinds without a case of their own, such as lists and yes/no
// inputs, are read as integers.
double defaultOf(const sim::InputSlot& slot) {
    switch (slot.kind) {
        case kInputKindDouble:
        case kInputKindTimeWithZone:
            return slot.defaults.doubleValue;
        case kInputKindFloat:
            return slot.defaults.floatValue;
        case kInputKindColour:
            return slot.defaults.colourValue;
        default:
            return slot.defaults.intValue;
    }
}

using RegistrationTest = StudyFixture;

TEST_F(RegistrationTest, DescribesTheStudyInputsAndOutputs) {
    // Nothing is evaluated before the checks, so registration must be complete when this returns.
    sim::Chart& c = host.addChart();
    EXPECT_EQ(host.library()->displayName(), "Veskar by Korvel");
    EXPECT_EQ(host.library()->version(), 2969);
    EXPECT_EQ(c.studyName, "Veskar");
    EXPECT_EQ(c.studyDescription,
              "Shows the room left to your daily loss limit and to your drawdown floor (static, "
              "intraday trailing or end-of-day trailing, with an optional floor stop at the "
              "account size). Colour thresholds, one alert per level and a Message Log line with "
              "the numbers. Read-only: it never places, changes or cancels orders and never "
              "closes positions. By Korvel Dev.");
    EXPECT_EQ(c.registeredGraphRegion, 0);

    // Only a lower bound that stops the test early; the loop and the check on input 34 settle the
    // exact set, 0 to 33.
    ASSERT_GE(c.inputCount(), 32);
    for (const ExpectedInput& e : kInputs) {
        SCOPED_TRACE(e.number);
        const sim::InputSlot& slot = c.input(e.number);
        // Stops at an undefined slot, whose other fields would only add misleading failures.
        ASSERT_TRUE(slot.defined);
        EXPECT_EQ(slot.label, e.label);
        EXPECT_EQ(slot.kind, e.kind);
        EXPECT_DOUBLE_EQ(defaultOf(slot), e.defaultValue);
        EXPECT_EQ(slot.listItems, e.items != nullptr ? e.items : "");
        EXPECT_EQ(slot.hasLimits, e.maximum != 0);
        if (e.maximum != 0) {
            EXPECT_EQ(slot.minimum, e.minimum);
            EXPECT_EQ(slot.maximum, e.maximum);
        }
    }
    // The zone is stored beside the time value, so the table's single number cannot cover it.
    EXPECT_EQ(c.input(12).defaults.timeZone, 6);
    // The first number after the table: an input added here without a row makes this fail.
    EXPECT_FALSE(c.input(34).defined);
    // Input 0 holds an empty text, not "no text".
    ASSERT_TRUE(c.input(0).text.has_value());
    EXPECT_EQ(*c.input(0).text, "");

    struct ExpectedOutput {
        const char* name;
        uint32_t colour;
        int16_t width;
    };
    // The position in this list is the output's number, so the order matters as much as the
    // values.
    const ExpectedOutput outputs[] = {
        {"Daily Left", 0x76C002, 1},       {"Drawdown Left", 0x76C002, 1},
        {"Drawdown Floor", 0x54B5F2, 1},   {"Daily Limit Price Line", 0x54B5F2, 2},
        {"Floor Price Line", 0x7171F8, 2}, {"Daily Level", 0x76C002, 1},
        {"Drawdown Level", 0x76C002, 1},   {"Target State", 0x54B5F2, 1},
        {"Target", 0x54B5F2, 1},           {"Trading Days", 0x54B5F2, 1},
        {"Best Day", 0x54B5F2, 1},
    };
    // Must hold before the loop, which indexes both the slots and the table up to 10.
    ASSERT_EQ(c.outputCount(), 11);
    for (int32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const sim::OutputSlot& o = c.output(i);
        ASSERT_TRUE(o.defined);
        EXPECT_EQ(o.name, outputs[i].name);
        EXPECT_EQ(o.drawStyle, 5);
        EXPECT_EQ(o.setting, 0);
        EXPECT_EQ(o.style.colour, outputs[i].colour);
        EXPECT_EQ(o.style.lineWidth, outputs[i].width);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
