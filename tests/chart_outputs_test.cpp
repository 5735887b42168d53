/*
 * Checks how an evaluation and a position become output values on the newest bar and two
 * horizontal breach lines on the chart. A small stub study is linked into the test and run by the
 * simulated host. Tests fill the shared evaluation and position, set the chart's prices, make a
 * call, and then read the outputs, the drawings and the persistent slots that hold the line
 * numbers. The breach price formula and the removal of a line are also called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "host/host.h"
#include "interface/study_interface.h"
#include "panel/chart_outputs.h"
#include "rules/limits.h"
#include "settings/persistent_slots.h"
#include "settings/registration.h"

namespace korvel::veskar {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A study linked into the test that only writes the outputs and the breach lines of the
// evaluation and position the test sets.
Evaluation gEvaluation;
// Both are globals because the host runs the study as a plain function that receives just the
// interface pointer. freshChart() resets them, so nothing carries over from one test or table row
// to the next.
PositionReading gPosition;

const char* outputsStudyName() {
    return "Outputs";
}
int32_t outputsStudyVersion() {
    return VESKAR_INTERFACE_VERSION;
}
// Registration and the last call return early, so the evaluation is used in normal calls alone.
// Both functions under test run in the same call, as the lines take their colour and width from
// outputs 3 and 4.
void outputsStudy(StudyInterface* sc) {
    if (sc->registrationRequested != 0) {
        sc->graphRegion = 0;
        // The position in this table is the output's index, so the order has to follow the kOutput
        // constants.
        const OutputDefinition outputs[] = {
            {"Daily Left", 5, 0x76C002, 1, 0},       {"Drawdown Left", 5, 0x76C002, 1, 0},
            {"Drawdown Floor", 5, 0x54B5F2, 1, 0},   {"Daily Limit Price Line", 5, 0x54B5F2, 2, 0},
            {"Floor Price Line", 5, 0x7171F8, 2, 0}, {"Daily Level", 5, 0x76C002, 1, 0},
            {"Drawdown Level", 5, 0x76C002, 1, 0},   {"Target State", 5, 0x54B5F2, 1, 0},
            {"Target", 5, 0x54B5F2, 1, 0},           {"Trading Days", 5, 0x54B5F2, 1, 0},
            {"Best Day", 5, 0x54B5F2, 1, 0},
        };
        // Catches a missing or extra row when compiling; with too few rows the loop below would
        // read past the array. It does not catch rows in the wrong order.
        static_assert(std::size(outputs) == kOutputCount);
        for (int32_t i = 0; i < kOutputCount; ++i) {
            sc->defineOutput(sc, i, &outputs[i]);
        }
        InputDefinition show{};
        show.label = "Show breach price lines";
        show.kind = kInputKindYesNo;
        show.intValue = 1;
        // The line code looks for its switch at index 25, and tests turn it off there. The default
        // of 1 means lines are drawn unless a test says otherwise.
        sc->defineInput(sc, 25, &show);
        return;
    }
    if (sc->lastCall != 0) {
        return;
    }
    writeOutputs(*sc, gEvaluation);
    updateBreachLines(*sc, gEvaluation, gPosition);
}

class ChartOutputsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.setLibrary(
            sim::StudyLibrary::fromFunctions(outputsStudyName, outputsStudyVersion, outputsStudy));
        freshChart();
    }

    // A new chart with a long position of 2 at 100 and both rules on.
    void freshChart() {
        // The host keeps the chart; this is just a pointer to the newest one. Calling again gives
        // a chart with empty slots and no drawings, which the table tests rely on.
        chart = &host.addChart();
        chart->price = 100.0;
        chart->priceIncrement = 0.25;
        chart->incrementValue = 12.5;  // 50 per price unit
        gEvaluation = Evaluation{};
        gEvaluation.rules[RuleId::DailyLoss].on = true;
        gEvaluation.rules[RuleId::DailyLoss].left = 500;
        gEvaluation.rules[RuleId::Drawdown].on = true;
        gEvaluation.rules[RuleId::Drawdown].left = 1000;
        // An account amount, not a chart price: it goes to output 2, while the floor line is
        // placed from the amount left.
        gEvaluation.rules.drawdown.floor = 48000;
        gPosition = PositionReading{true, 2};
    }

    // Finds a drawing by the number kept in the slot. Null means that the slot is 0 or that its
    // number has no drawing. Look it up again after a call, since the call may have removed the
    // line.
    const sim::Drawing* line(int32_t slot) {
        const int32_t number = chart->persistentInt(slot);
        const auto it = chart->drawings().find(number);
        return number != 0 && it != chart->drawings().end() ? &it->second : nullptr;
    }

    sim::Host host;
    sim::Chart* chart = nullptr;
};

// The expected price is price - left / (quantity x perUnit). Two long give 100 - 500 / 100 = 95; a
// short position has a negative quantity, which moves the result up to 105; half a contract gives
// 100 - 500 / 25 = 80.
TEST(BreachPriceTest, Cases) {
    struct Case {
        double quantity, price, perUnit, left, expected;
    };
    // NaN means that there is no price to draw. The amount left must exceed 1e-9: exactly 1e-9
    // gives NaN, 1.1e-9 still gives a price. A quantity of 5e-10 counts as flat, the value per
    // unit must be positive, and a non-finite argument gives NaN as well.
    const Case cases[] = {
        {2, 100, 50, 500, 95.0},   {-2, 100, 50, 500, 105.0},
        {0.5, 100, 50, 500, 80.0}, {2, 100, 50, 1.1e-9, 100 - 1.1e-9 / 100},
        {0, 100, 50, 500, kNaN},   {5e-10, 100, 50, 500, kNaN},
        {2, 100, 0, 500, kNaN},    {2, 100, -50, 500, kNaN},
        {2, 100, 50, 0, kNaN},     {2, 100, 50, 1e-9, kNaN},
        {2, 100, 50, -20, kNaN},   {kNaN, 100, 50, 500, kNaN},
        {2, kInf, 50, 500, kNaN},  {2, 100, kNaN, 500, kNaN},
        {2, 100, 50, kInf, kNaN},  {-kInf, 100, 50, 500, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.quantity << " " << c.price << " " << c.perUnit << " " << c.left);
        const double got = breachPrice(c.quantity, c.price, c.perUnit, c.left);
        // NaN is unequal to itself, so an equality check could never pass for these rows.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << got;
        } else {
            EXPECT_DOUBLE_EQ(got, c.expected);
        }
    }
}

TEST_F(ChartOutputsTest, OutputsOnlyForTheNewestBarInSinglePrecision) {
    chart->barCount = 3;
    gEvaluation.rules[RuleId::DailyLoss].left = 1234.567;
    gEvaluation.rules[RuleId::Drawdown].left = 0.1;
    gEvaluation.rules.drawdown.floor = 4321.37;
    host.call(*chart);
    // The value has been through a float, so 1234.567 comes back as the nearest single-precision
    // number. Comparing with the double 1234.567 would fail.
    EXPECT_EQ(chart->output(0).values[2], 1234.5670166015625);
    EXPECT_EQ(chart->output(1).values[2], static_cast<double>(0.1f));
    EXPECT_EQ(chart->output(2).values[2], 4321.3701171875);
    for (int32_t o = 0; o < kOutputCount; ++o) {
        SCOPED_TRACE(o);
        EXPECT_FALSE(chart->output(o).written[0]);
        EXPECT_FALSE(chart->output(o).written[1]);
        // The breach lines' outputs only lend their style.
        EXPECT_EQ(chart->output(o).written[2], o != kOutputDailyLine && o != kOutputFloorLine);
    }
}

TEST_F(ChartOutputsTest, SwitchedOffRulesWriteZero) {
    gEvaluation.rules[RuleId::DailyLoss].on = false;
    gEvaluation.rules[RuleId::Drawdown].on = false;
    // With the rule off the floor may hold no number; the output must still be 0, so the floor
    // cannot simply be copied.
    gEvaluation.rules.drawdown.floor = kNaN;
    host.call(*chart);
    for (int32_t o = 0; o < 3; ++o) {
        SCOPED_TRACE(o);
        EXPECT_TRUE(chart->output(o).written[0]);
        EXPECT_EQ(chart->output(o).values[0], 0.0);
    }
}

// The levels of the loss rules (-1 off) and the targets' figures (all 0 while off), as the host
// keeps them.
TEST_F(ChartOutputsTest, LevelsAndTargetFigures) {
    struct Case {
        const char* name;
        bool dailyOn;
        AlertLevel daily;
        bool drawdownOn;
        AlertLevel drawdown;
        bool targetsOn;
        bool reached;
        double target;
        int32_t days;
        double best;
        double expected[6];  // outputs 5 to 10
    };
    // The first row sets alarming levels and a reached target with the rules switched off, to show
    // that the switch wins. For rules that are on, the levels OK, WARNING, CRITICAL and BREACHED
    // come out as 0, 1, 2 and 3.
    const Case cases[] = {
        {"all off",
         false,
         AlertLevel::BREACHED,
         false,
         AlertLevel::CRITICAL,
         false,
         true,
         3750,
         4,
         1500,
         {-1, -1, 0, 0, 0, 0}},
        {"ok and warning, open",
         true,
         AlertLevel::OK,
         true,
         AlertLevel::WARNING,
         true,
         false,
         3000,
         1,
         500,
         {0, 1, 0, 3000, 1, 500}},
        {"critical and breached, raised and reached",
         true,
         AlertLevel::CRITICAL,
         true,
         AlertLevel::BREACHED,
         true,
         true,
         3750,
         4,
         1500,
         {2, 3, 1, 3750, 4, 1500}},
        {"daily off, days only",
         false,
         AlertLevel::OK,
         true,
         AlertLevel::OK,
         true,
         false,
         0,
         2,
         0,
         {-1, 0, 0, 0, 2, 0}},
        {"cents in single precision",
         true,
         AlertLevel::BREACHED,
         false,
         AlertLevel::OK,
         true,
         true,
         4444.45,
         1000,
         2000.01,
         {3, -1, 1, 4444.4501953125, 1000, 2000.010009765625}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the assignments below, because it resets the evaluation. The new
        // chart also has no written flags from the previous row.
        freshChart();
        gEvaluation.rules[RuleId::DailyLoss].on = c.dailyOn;
        gEvaluation.rules[RuleId::DailyLoss].level = c.daily;
        gEvaluation.rules[RuleId::Drawdown].on = c.drawdownOn;
        gEvaluation.rules[RuleId::Drawdown].level = c.drawdown;
        gEvaluation.rules[RuleId::Target].on = c.targetsOn;
        gEvaluation.rules.target.reached = c.reached;
        gEvaluation.rules.target.target = c.target;
        gEvaluation.rules.target.tradingDays = c.days;
        gEvaluation.rules.target.bestDay = c.best;
        chart->barCount = 2;
        host.call(*chart);
        for (int32_t o = kOutputDailyLevel; o <= kOutputBestDay; ++o) {
            SCOPED_TRACE(o);
            ASSERT_TRUE(chart->output(o).written[1]);
            EXPECT_FALSE(chart->output(o).written[0]);
            // The expected array starts at the daily level, so output 5 is compared with entry 0
            // and output 10 with entry 5.
            EXPECT_EQ(chart->output(o).values[1], c.expected[o - kOutputDailyLevel]);
        }
    }
}

TEST_F(ChartOutputsTest, NothingWrittenWithoutBarsOrWhenInputIsNeeded) {
    gEvaluation.needsInput = true;
    host.call(*chart);
    for (int32_t o = 0; o < kOutputCount; ++o) {
        EXPECT_FALSE(chart->output(o).written[0]);
    }
    // Cleared so that the missing bars are the sole reason to write nothing; otherwise the earlier
    // condition would hide a failure in this half.
    gEvaluation.needsInput = false;
    chart->barCount = 0;
    host.call(*chart);  // must not touch a bar that does not exist
    EXPECT_TRUE(chart->output(0).values.empty());
}

TEST_F(ChartOutputsTest, LinesAreAddedOnceThenMoved) {
    host.call(*chart);
    ASSERT_EQ(chart->drawings().size(), 2u);
    const sim::Drawing* daily = line(kDailyLineSlot);
    const sim::Drawing* floorLine = line(kFloorLineSlot);
    ASSERT_NE(daily, nullptr);
    ASSERT_NE(floorLine, nullptr);
    const int32_t dailyNumber = chart->persistentInt(kDailyLineSlot);
    const int32_t floorNumber = chart->persistentInt(kFloorLineSlot);
    EXPECT_NE(dailyNumber, floorNumber);

    const DrawingRequest& r = daily->request;
    EXPECT_EQ(r.interfaceVersion, 2969);
    EXPECT_EQ(r.requestCode, 3);
    EXPECT_EQ(r.drawingType, 3);
    // Chart numbers in a drawing request count from 1, the simulator's index from 0.
    EXPECT_EQ(r.chartNumber, chart->index() + 1);
    EXPECT_EQ(r.region, 0);
    EXPECT_EQ(r.price, 95.0);
    // Colour and width are those registered for output 3, which has no values of its own and
    // serves as the line's style setting.
    EXPECT_EQ(r.colour, 0x54B5F2u);
    EXPECT_EQ(r.lineWidth, 2);
    EXPECT_EQ(r.showPrice, 1);
    EXPECT_EQ(r.extendRight, 1);
    EXPECT_EQ(r.lineStyle, 0);
    EXPECT_EQ(daily->label, "Daily limit");
    EXPECT_EQ(floorLine->request.price, 90.0);  // 100 - 1000 / (2 x 50)
    EXPECT_EQ(floorLine->request.colour, 0x7171F8u);
    EXPECT_EQ(floorLine->label, "Drawdown floor");

    // The price moves and the user restyles output 3: same lines, new figures.
    chart->price = 101.3;
    chart->output(3).style = OutputStyle{0x123456, 4};
    host.call(*chart);
    EXPECT_EQ(chart->drawings().size(), 2u);
    // The number kept in the slot is reused, so the line moves; a new number would leave the old
    // line on the chart.
    EXPECT_EQ(chart->persistentInt(kDailyLineSlot), dailyNumber);
    EXPECT_EQ(chart->persistentInt(kFloorLineSlot), floorNumber);
    daily = line(kDailyLineSlot);
    ASSERT_NE(daily, nullptr);
    // The price is narrowed to a float on its way to the chart, and 96.3 has no exact float, so
    // the expected value is narrowed too. The earlier 95.0 is exact and needs no cast.
    EXPECT_EQ(daily->request.price, static_cast<double>(static_cast<float>(101.3 - 5.0)));
    EXPECT_EQ(daily->request.colour, 0x123456u);
    EXPECT_EQ(daily->request.lineWidth, 4);
}

TEST_F(ChartOutputsTest, ShortPositionLinesLieAbove) {
    gPosition.quantity = -2;
    host.call(*chart);
    ASSERT_NE(line(kDailyLineSlot), nullptr);
    // A short position loses as the price rises, so the lines lie at 100 + 500 / 100 = 105 and 100
    // + 1000 / 100 = 110.
    EXPECT_EQ(line(kDailyLineSlot)->request.price, 105.0);
    EXPECT_EQ(line(kFloorLineSlot)->request.price, 110.0);
}

TEST_F(ChartOutputsTest, BothLinesRemovedWhenAConditionFails) {
    struct Case {
        const char* name;
        void (*apply)(sim::Chart&);
    };
    // Each row breaks one condition that both lines depend on. The lines are drawn first, so the
    // test proves their removal and not just that none were added.
    const Case cases[] = {
        {"flat", [](sim::Chart&) { gPosition.quantity = 0; }},
        {"no position data", [](sim::Chart&) { gPosition.hasPosition = false; }},
        {"NaN quantity", [](sim::Chart&) { gPosition.quantity = kNaN; }},
        {"lines switched off", [](sim::Chart& c) { c.setInputInt(25, 0); }},
        {"no bars", [](sim::Chart& c) { c.barCount = 0; }},
        {"input needed", [](sim::Chart&) { gEvaluation.needsInput = true; }},
        {"no price increment", [](sim::Chart& c) { c.priceIncrement = 0; }},
        {"no increment value", [](sim::Chart& c) { c.incrementValue = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshChart();
        host.call(*chart);
        ASSERT_EQ(chart->drawings().size(), 2u);
        c.apply(*chart);
        host.call(*chart);
        EXPECT_TRUE(chart->drawings().empty());
        // The slot must go back to 0 with the drawing, or a later call would try to move a line
        // that is gone.
        EXPECT_EQ(chart->persistentInt(kDailyLineSlot), 0);
        EXPECT_EQ(chart->persistentInt(kFloorLineSlot), 0);
    }
}

TEST_F(ChartOutputsTest, OneLineRemovedWhenItsRuleHasNoPrice) {
    struct Case {
        const char* name;
        void (*apply)();
    };
    // These conditions concern the daily rule alone. A usable amount is not enough, as the
    // resulting price must be above 0 too: 10000 left gives 100 - 10000 / 100 = 0 and no line.
    const Case cases[] = {
        {"daily left 0", [] { gEvaluation.rules[RuleId::DailyLoss].left = 0; }},
        {"daily left negative", [] { gEvaluation.rules[RuleId::DailyLoss].left = -40; }},
        {"daily left 1e-9", [] { gEvaluation.rules[RuleId::DailyLoss].left = 1e-9; }},
        {"daily off", [] { gEvaluation.rules[RuleId::DailyLoss].on = false; }},
        {"price would be negative",
         [] { gEvaluation.rules[RuleId::DailyLoss].left = 20000; }},  // 100 - 200
        {"price would be 0", [] { gEvaluation.rules[RuleId::DailyLoss].left = 10000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshChart();
        host.call(*chart);
        const int32_t floorNumber = chart->persistentInt(kFloorLineSlot);
        ASSERT_NE(line(kDailyLineSlot), nullptr);
        c.apply();
        host.call(*chart);
        EXPECT_EQ(chart->persistentInt(kDailyLineSlot), 0);
        EXPECT_EQ(chart->drawings().size(), 1u);
        // An unchanged number shows that the other line was left in place and not deleted and
        // drawn again.
        EXPECT_EQ(chart->persistentInt(kFloorLineSlot), floorNumber);
        ASSERT_NE(line(kFloorLineSlot), nullptr);
        EXPECT_EQ(line(kFloorLineSlot)->request.price, 90.0);
    }
}

TEST_F(ChartOutputsTest, RefusedDrawingKeepsTheSlot) {
    // One refusal for each line. The slots stay 0, so the next call adds the lines instead of
    // updating numbers that were never given out.
    chart->refuseDrawings(2);
    host.call(*chart);
    EXPECT_TRUE(chart->drawings().empty());
    EXPECT_EQ(chart->persistentInt(kDailyLineSlot), 0);
    EXPECT_EQ(chart->persistentInt(kFloorLineSlot), 0);

    host.call(*chart);  // tried again
    const int32_t dailyNumber = chart->persistentInt(kDailyLineSlot);
    ASSERT_NE(line(kDailyLineSlot), nullptr);

    chart->price = 110;
    chart->refuseDrawings(1);  // the daily line's update fails, the floor line's succeeds
    host.call(*chart);
    // A failed update keeps the number and the old line at 95. Clearing the slot here would make
    // the next call add a second daily line, with nothing left to remove the first.
    EXPECT_EQ(chart->persistentInt(kDailyLineSlot), dailyNumber);
    EXPECT_EQ(line(kDailyLineSlot)->request.price, 95.0);
    EXPECT_EQ(line(kFloorLineSlot)->request.price, 100.0);

    host.call(*chart);
    EXPECT_EQ(chart->persistentInt(kDailyLineSlot), dailyNumber);
    // The retry succeeds under the same number: 110 - 500 / 100 = 105, and there are still two
    // drawings.
    EXPECT_EQ(line(kDailyLineSlot)->request.price, 105.0);
    EXPECT_EQ(chart->drawings().size(), 2u);
}

TEST_F(ChartOutputsTest, RemoveBreachLineClearsOnlyItsSlot) {
    host.call(*chart);
    const int32_t floorNumber = chart->persistentInt(kFloorLineSlot);
    removeBreachLine(chart->sc(), kDailyLineSlot);
    EXPECT_EQ(chart->persistentInt(kDailyLineSlot), 0);
    EXPECT_EQ(chart->drawings().size(), 1u);
    EXPECT_EQ(chart->drawings().count(floorNumber), 1u);
    // The slot is already 0, so this second call must do nothing; in particular it must not take
    // the floor line with it.
    removeBreachLine(chart->sc(), kDailyLineSlot);  // nothing left to remove
    EXPECT_EQ(chart->drawings().size(), 1u);
}

}  // namespace
}  // namespace korvel::veskar
