// The charting host stand-in: the operations a study calls, the call sequence, the library
// loader, date-time helpers and the recorded paint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/library_file.h"
#include "png_image.h"
#include "sim/host/picture.h"
#include "test_files.h"

namespace korvel::veskar::sim {
namespace {

// The record starts value-initialised, so a test sets just the fields it cares about; a text input
// whose textValue is left alone, for instance, carries a null pointer. The label is stored as a
// bare pointer, so the caller's buffer has to live until defineInput has returned.
InputDefinition inputDefinition(const char* label, int32_t kind) {
    InputDefinition d{};
    d.label = label;
    d.kind = kind;
    return d;
}

// Checks what a chart's record holds straight after addChart, before any host.call. The size and
// version fields let a study verify that it was built against the same record layout, and
// hostContext must point at the owning chart, since the operations receive nothing but the record.
TEST(HostChart, RecordCarriesHostIdentityAndEveryOperation) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    EXPECT_EQ(sc.structSize, sizeof(StudyInterface));
    EXPECT_EQ(sc.interfaceVersion, VESKAR_INTERFACE_VERSION);
    EXPECT_EQ(sc.hostContext, &chart);
    // The operations have different signatures, so they are cast to one pointer type that a single
    // loop can compare with null. The casts are for that comparison only; nothing is called
    // through them.
    const void* operations[] = {
        reinterpret_cast<const void*>(sc.defineInput),
        reinterpret_cast<const void*>(sc.defineOutput),
        reinterpret_cast<const void*>(sc.getInput),
        reinterpret_cast<const void*>(sc.setInputInt),
        reinterpret_cast<const void*>(sc.getOutputStyle),
        reinterpret_cast<const void*>(sc.outputValues),
        reinterpret_cast<const void*>(sc.persistentInt),
        reinterpret_cast<const void*>(sc.setPersistentInt),
        reinterpret_cast<const void*>(sc.persistentPointer),
        reinterpret_cast<const void*>(sc.setPersistentPointer),
        reinterpret_cast<const void*>(sc.addMessageLogLine),
        reinterpret_cast<const void*>(sc.raiseAlert),
        reinterpret_cast<const void*>(sc.getTradeAccountData),
        reinterpret_cast<const void*>(sc.getChartPosition),
        reinterpret_cast<const void*>(sc.convertToTimeZone),
        reinterpret_cast<const void*>(sc.addOrUpdateDrawing),
        reinterpret_cast<const void*>(sc.deleteDrawing),
        reinterpret_cast<const void*>(sc.dataFolderPath),
        reinterpret_cast<const void*>(sc.fillRectangle),
        reinterpret_cast<const void*>(sc.selectPen),
        reinterpret_cast<const void*>(sc.drawEllipse),
        reinterpret_cast<const void*>(sc.restorePenAndBrush),
        reinterpret_cast<const void*>(sc.selectFont),
        reinterpret_cast<const void*>(sc.setTextColour),
        reinterpret_cast<const void*>(sc.setBackgroundMode),
        reinterpret_cast<const void*>(sc.setTextAlignment),
        reinterpret_cast<const void*>(sc.drawTextAt),
        reinterpret_cast<const void*>(sc.measureTextExtent),
        reinterpret_cast<const void*>(sc.endPaintA),
        reinterpret_cast<const void*>(sc.endPaintB),
        reinterpret_cast<const void*>(sc.endPaintC),
        reinterpret_cast<const void*>(sc.endPaintD),
    };
    // The index printed on failure is the position in the list above, so entries should keep a
    // stable order.
    for (size_t i = 0; i < std::size(operations); ++i) {
        EXPECT_NE(operations[i], nullptr) << "operation " << i;
    }
    // Two charts must not share a context. index() counts from 0, while the chartNumber a study
    // sees counts from 1: the second chart has index 1 here and number 2 in the next test.
    Chart& second = host.addChart();
    EXPECT_EQ(second.sc().hostContext, &second);
    EXPECT_EQ(second.index(), 1);
    EXPECT_EQ(host.chartCount(), 2);
}

// host.call copies the chart's public settings and the host's clock into the record before the
// study would run. No library is set here, so what the record holds afterwards comes from the host
// alone.
TEST(HostChart, EachCallSeesTheCurrentChartSettings) {
    Host host;
    // The first chart exists only to push the tested one to number 2, so that a record wrongly
    // filled with the index would show up.
    host.addChart();
    Chart& chart = host.addChart();
    chart.barCount = 3;
    chart.price = 4321.25;
    chart.tradeAccount = "Sim-7";
    chart.tradingSimulated = true;
    chart.priceIncrement = 0.5;
    chart.incrementValue = 5;
    chart.areaLeft = 1;
    chart.areaTop = 2;
    chart.areaRight = 640;
    chart.areaBottom = 480;
    host.now = hostDateTimeFromUnix(UnixSeconds{1704067200});
    host.call(chart);

    // sc refers to the chart's own record, not a copy, so the checks after the second host.call
    // below see the refreshed values through the same reference.
    const StudyInterface& sc = chart.sc();
    EXPECT_EQ(sc.registrationRequested, 0);
    EXPECT_EQ(sc.lastCall, 0);
    ASSERT_EQ(sc.barCount, 3);
    // barCount = 3 must give three readable prices, each at the chart's current price.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sc.barPrices[i], 4321.25);
    }
    EXPECT_EQ(sc.chartNumber, 2);
    ASSERT_NE(sc.chartTradeAccount, nullptr);
    EXPECT_STREQ(sc.chartTradeAccount, "Sim-7");
    EXPECT_EQ(sc.chartTradingSimulated, 1);
    EXPECT_EQ(sc.priceIncrement, 0.5);
    EXPECT_EQ(sc.incrementValue, 5);
    EXPECT_EQ(sc.currentDateTime, hostDateTimeFromUnix(UnixSeconds{1704067200}));
    // alternateNow has not been set yet, so the flag tells a study to use currentDateTime. Setting
    // it further down turns the flag to 1.
    EXPECT_EQ(sc.useAlternateDateTime, 0);
    EXPECT_EQ(sc.chartAreaLeft, 1);
    EXPECT_EQ(sc.chartAreaTop, 2);
    EXPECT_EQ(sc.chartAreaRight, 640);
    EXPECT_EQ(sc.chartAreaBottom, 480);

    // The second call must also take values away: an account that is no longer set becomes a null
    // pointer rather than a leftover "Sim-7", and the bar count falls back to 0.
    chart.tradeAccount.reset();
    chart.barCount = 0;
    host.alternateNow = hostDateTimeFromUnix(UnixSeconds{1704067260});
    host.call(chart);
    EXPECT_EQ(sc.chartTradeAccount, nullptr);
    EXPECT_EQ(sc.barCount, 0);
    EXPECT_EQ(sc.useAlternateDateTime, 1);
    EXPECT_EQ(sc.alternateDateTime, hostDateTimeFromUnix(UnixSeconds{1704067260}));
}

// Covers the life of an input: the host takes its own copy of the definition, starts the current
// value from it, and afterwards keeps the current value and the default apart.
TEST(HostInputs, DefinitionIsCopiedAndStartsAsTheDefault) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();

    char label[] = "Rule preset";
    char items[] = "Custom;Static";
    InputDefinition list = inputDefinition(label, kInputKindList);
    list.intValue = 1;
    list.listItems = items;
    // Inputs are defined at 2, 13, 0 and 1 in that order, so the index decides the place and
    // neither order nor gaps matter.
    sc.defineInput(&sc, 2, &list);
    // The study's buffers are only valid during the call.
    std::memset(label, 'x', sizeof label - 1);
    // The size minus 1 leaves the terminating null in place, so both buffers remain valid strings
    // of x. A host that had kept the pointers would then report "xxxx..." instead of crashing, and
    // the label checks below would fail clearly.
    std::memset(items, 'x', sizeof items - 1);

    InputDefinition number = inputDefinition("Warning at %", kInputKindFloat);
    number.floatValue = 70.0f;
    number.hasLimits = 1;
    number.minimum = 1.0;
    number.maximum = 99.0;
    sc.defineInput(&sc, 13, &number);

    // A null text and an empty text are different values and must stay so: input 0 reads back as a
    // null pointer and input 1 as "".
    InputDefinition noText = inputDefinition("Trade account", kInputKindText);
    sc.defineInput(&sc, 0, &noText);
    InputDefinition emptyText = inputDefinition("Other", kInputKindText);
    emptyText.textValue = "";
    sc.defineInput(&sc, 1, &emptyText);

    EXPECT_EQ(chart.input(2).label, "Rule preset");
    EXPECT_EQ(chart.input(2).listItems, "Custom;Static");
    // The lookup compares whole labels: "Rule" is a prefix of "Rule preset" and still gives -1.
    EXPECT_EQ(chart.inputByLabel("Rule preset"), 2);
    EXPECT_EQ(chart.inputByLabel("Rule"), -1);
    EXPECT_TRUE(chart.input(13).hasLimits);
    EXPECT_EQ(chart.input(13).maximum, 99.0);

    InputValue value{};
    // The same InputValue is reused for several reads, which works because each successful
    // getInput fills it anew; the kind and text of an earlier input must not leak into the next.
    ASSERT_EQ(sc.getInput(&sc, 2, &value), 1);
    EXPECT_EQ(value.kind, kInputKindList);
    EXPECT_EQ(value.intValue, 1);
    ASSERT_EQ(sc.getInput(&sc, 13, &value), 1);
    EXPECT_EQ(value.floatValue, 70.0f);
    ASSERT_EQ(sc.getInput(&sc, 0, &value), 1);
    EXPECT_EQ(value.kind, kInputKindText);
    EXPECT_EQ(value.text, nullptr);
    ASSERT_EQ(sc.getInput(&sc, 1, &value), 1);
    ASSERT_NE(value.text, nullptr);
    EXPECT_STREQ(value.text, "");

    // A study's own write changes the current value from 1 to 0, while the default in the stored
    // definition remains 1.
    sc.setInputInt(&sc, 2, 0);
    ASSERT_EQ(sc.getInput(&sc, 2, &value), 1);
    EXPECT_EQ(value.intValue, 0);
    EXPECT_EQ(chart.input(2).defaults.intValue, 1);
}

// Defining index 5 alone creates the gap 0 to 4. The loop then tries a negative index, 3 inside
// the gap, 6 just past the end and 1000 far past it; the four must behave alike.
TEST(HostInputs, UnknownInputsReadAsZero) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    InputDefinition d = inputDefinition("Five", kInputKindWholeNumber);
    d.intValue = 5;
    sc.defineInput(&sc, 5, &d);
    for (int32_t index : {-1, 3, 6, 1000}) {
        SCOPED_TRACE(index);
        InputValue value{};
        // The record is filled with junk first, so the zeros below prove that a failed getInput
        // clears it. A study that ignores the return value then reads zeros and not the previous
        // input.
        value.kind = 99;
        value.intValue = 99;
        value.text = "stale";
        EXPECT_EQ(sc.getInput(&sc, index, &value), 0);
        EXPECT_EQ(value.kind, 0);
        EXPECT_EQ(value.intValue, 0);
        EXPECT_EQ(value.text, nullptr);
        sc.setInputInt(&sc, index, 7);  // ignored, must not create an input
    }
    // The count is the highest defined index plus one, 5 + 1 = 6. Had a setInputInt above grown
    // the list, index 6 would make it 7 and index 1000 would make it 1001.
    EXPECT_EQ(chart.inputCount(), 6);
}

// The chart setters play the user changing settings. Each change must reach the study at its next
// getInput, without a host.call in between.
TEST(HostInputs, ChartSettersChangeWhatTheStudyReads) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    InputDefinition text = inputDefinition("Account", kInputKindText);
    text.textValue = "A-1";
    sc.defineInput(&sc, 0, &text);
    InputDefinition time = inputDefinition("Reset", kInputKindTimeWithZone);
    // Times of day are fractions of a day: 17.0 / 24 is 17:00, and the 0.25 set later is 06:00.
    time.doubleValue = 17.0 / 24;
    time.timeZone = 6;
    sc.defineInput(&sc, 12, &time);
    InputDefinition colour = inputDefinition("OK colour", kInputKindColour);
    sc.defineInput(&sc, 21, &colour);

    InputValue value{};
    sc.getInput(&sc, 0, &value);
    EXPECT_STREQ(value.text, "A-1");
    // The text is fetched again after each change, because a pointer from an earlier read may
    // refer to a string the host has since replaced.
    chart.setInputText(0, std::nullopt);
    sc.getInput(&sc, 0, &value);
    EXPECT_EQ(value.text, nullptr);
    chart.setInputText(0, "B-2");
    sc.getInput(&sc, 0, &value);
    EXPECT_STREQ(value.text, "B-2");

    sc.getInput(&sc, 12, &value);
    EXPECT_EQ(value.timeZone, 6);
    // Time and zone are set in one step, and both must arrive: 0.25 with zone 19 replaces 17:00
    // with zone 6.
    chart.setInputTime(12, 0.25, 19);
    sc.getInput(&sc, 12, &value);
    EXPECT_EQ(value.doubleValue, 0.25);
    EXPECT_EQ(value.timeZone, 19);

    chart.setInputColour(21, 0x123456);
    sc.getInput(&sc, 21, &value);
    EXPECT_EQ(value.colourValue, 0x123456u);
    // Changing a value must not change the kind the input was defined with.
    EXPECT_EQ(value.kind, kInputKindColour);
}

// A study may hold on to the address of a persistent slot between calls, so a slot must not move
// while others are added. Storage that relocates its elements as it grows would break this.
TEST(HostPersistent, ReferencesStayValidUntilCleared) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    // The first request for a key creates its slot with the value 0, so a study can tell its first
    // run from later ones.
    int32_t* four = sc.persistentInt(&sc, 4);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(*four, 0);
    *four = 77;
    for (int32_t key = 100; key < 200; ++key) {
        sc.setPersistentInt(&sc, key, key);  // many inserts must not move the first one
    }
    // Both halves matter: the address is unchanged after 100 inserts, and the 77 written through
    // it is what the chart reads.
    EXPECT_EQ(sc.persistentInt(&sc, 4), four);
    EXPECT_EQ(chart.persistentInt(4), 77);
    EXPECT_EQ(chart.persistentInt(150), 150);
    EXPECT_EQ(chart.persistentInt(3), 0);

    int target = 0;
    // This is the address of the slot, not of the stored object, so the later setPersistentPointer
    // is visible through it.
    void** one = sc.persistentPointer(&sc, 1);
    EXPECT_EQ(*one, nullptr);
    sc.setPersistentPointer(&sc, 1, &target);
    EXPECT_EQ(*one, &target);
    EXPECT_EQ(chart.persistentPointer(1), &target);

    // Clearing ends the life of the slots. From here on the test goes through the chart's
    // accessors and no longer dereferences the two addresses it took earlier.
    chart.clearPersistent();
    EXPECT_EQ(chart.persistentInt(4), 0);
    EXPECT_EQ(chart.persistentPointer(1), nullptr);
}

// Messages and alerts from different charts go into host-wide lists. Each entry is stamped with
// the index of the chart whose record was used and with host.now at the moment of the call.
TEST(HostRecords, LogLinesAndAlertsCarryChartAndTime) {
    Host host;
    // This reference is used again after the second addChart, so adding a chart must not move the
    // existing ones.
    Chart& first = host.addChart();
    Chart& second = host.addChart();
    host.now = hostDateTimeFromUnix(UnixSeconds{100});
    first.sc().addMessageLogLine(&first.sc(), "one", 0);
    host.now = hostDateTimeFromUnix(UnixSeconds{200});
    second.sc().addMessageLogLine(&second.sc(), "two", 0);
    first.sc().addMessageLogLine(&first.sc(), "three", 0);
    second.sc().raiseAlert(&second.sc(), 3, "alert", 0);

    ASSERT_EQ(host.messageLog().size(), 3u);
    EXPECT_EQ(host.messageLog()[0].chart, 0);
    EXPECT_EQ(host.messageLog()[0].time, hostDateTimeFromUnix(UnixSeconds{100}));
    EXPECT_EQ(host.messageLog()[1].chart, 1);
    // messagesOf picks one chart's lines and keeps their order: "one" and "three" belong to chart
    // 0 although "two" was logged between them.
    EXPECT_EQ(host.messagesOf(0), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(host.messagesOf(1), (std::vector<std::string>{"two"}));
    ASSERT_EQ(host.alerts().size(), 1u);
    EXPECT_EQ(host.alerts()[0].chart, 1);
    EXPECT_EQ(host.alerts()[0].sound, 3);
    EXPECT_EQ(host.alerts()[0].text, "alert");
    EXPECT_EQ(host.alerts()[0].time, hostDateTimeFromUnix(UnixSeconds{200}));

    // Switching recording off drops new entries but leaves those already kept, hence still 3 lines
    // and 1 alert. Emptying the lists is a separate step, clearRecords.
    host.recording = false;
    first.sc().addMessageLogLine(&first.sc(), "dropped", 0);
    first.sc().raiseAlert(&first.sc(), 2, "dropped", 0);
    EXPECT_EQ(host.messageLog().size(), 3u);
    EXPECT_EQ(host.alerts().size(), 1u);
    host.clearRecords();
    EXPECT_TRUE(host.messageLog().empty());
    EXPECT_TRUE(host.alerts().empty());
}

// Account names match byte for byte. Another case, a trailing space, an empty name and a null name
// each count as not found.
TEST(HostAccounts, TradeAccountDataByExactName) {
    Host host;
    host.accounts["TR-1"] = AccountInfo{50000.5, -12.25, true, std::string("Eval")};
    // An account without a label must give a null accountLabel while the call still returns 1, so
    // a null label is no sign that the account is unknown.
    host.accounts["TR-2"] = AccountInfo{100, 0, false, std::nullopt};
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();

    struct Case {
        const char* name;
        int32_t found;
        double cash;
        uint8_t simulated;
        const char* label;
    };
    const Case cases[] = {
        {"TR-1", 1, 50000.5, 1, "Eval"}, {"TR-2", 1, 100, 0, nullptr}, {"tr-1", 0, 0, 0, nullptr},
        {"TR-1 ", 0, 0, 0, nullptr},     {"", 0, 0, 0, nullptr},       {nullptr, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        // The record starts with stale content, so the zero and null expectations of the failing
        // cases show that a failed lookup overwrites the fields checked here.
        TradeAccountData record{1, 2, 3, "stale"};
        EXPECT_EQ(sc.getTradeAccountData(&sc, &record, c.name), c.found);
        EXPECT_EQ(record.cashBalance, c.cash);
        EXPECT_EQ(record.isSimulated, c.simulated);
        if (c.label == nullptr) {
            EXPECT_EQ(record.accountLabel, nullptr);
        } else {
            ASSERT_NE(record.accountLabel, nullptr);
            EXPECT_STREQ(record.accountLabel, c.label);
        }
    }

    ChartPosition position{};
    chart.position = ChartPosition{2, 150, -40, 25};
    EXPECT_EQ(sc.getChartPosition(&sc, &position), 1);
    EXPECT_EQ(position.quantity, 2);
    EXPECT_EQ(position.closedProfitLoss, -40);
    // Having no position is reported through the return value 0. The content of the record is not
    // checked in that case, so callers should go by the return value.
    chart.position.reset();
    EXPECT_EQ(sc.getChartPosition(&sc, &position), 0);
}

// The data folder has three states a study must cope with: a path, an empty string, and a null
// pointer, which dataFolderAbsent selects.
TEST(HostServices, DataFolderAndTimeConversion) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    host.dataFolder = "/data/host";
    EXPECT_STREQ(sc.dataFolderPath(&sc), "/data/host");
    host.dataFolder.clear();
    EXPECT_STREQ(sc.dataFolderPath(&sc), "");
    host.dataFolderAbsent = true;
    EXPECT_EQ(sc.dataFolderPath(&sc), nullptr);

    const HostDateTime utc = hostDateTimeFromUnix(UnixSeconds{1704067200});  // 2024-01-01 00:00 UTC
    HostDateTime result = 0;
    // The zone is a POSIX rule: six hours behind UTC, with daylight time from the second Sunday in
    // March to the first Sunday in November. 1 January lies outside that span, so the plain six
    // hours apply.
    sc.convertToTimeZone(&sc, &result, utc, "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00");
    // A HostDateTime counts microseconds, so six hours are 21,600,000,000. That exceeds 32 bits,
    // which is why the product starts from a long long.
    EXPECT_EQ(result, utc - 6LL * 3600 * 1000000);
    // Without a zone the time passes through unchanged, as UTC.
    sc.convertToTimeZone(&sc, &result, utc, nullptr);
    EXPECT_EQ(result, utc);
}

// Builds a request from the interface's defaults and fills in what the drawing tests vary. The
// label is only pointed to, so its buffer must last until addOrUpdateDrawing returns. testStudy
// uses this helper as well.
DrawingRequest lineRequest(int32_t chartNumber, int32_t lineNumber, double price,
                           const char* label) {
    DrawingRequest r = veskarDefaultDrawingRequest();
    r.interfaceVersion = VESKAR_INTERFACE_VERSION;
    r.requestCode = 3;
    r.drawingType = 3;
    r.chartNumber = chartNumber;
    r.lineNumber = lineNumber;
    r.price = price;
    r.label = label;
    return r;
}

// Follows line numbers through their whole life. The host hands out 1, 2, 3 and writes the number
// back into the request; a study must keep it to move or delete that line later.
TEST(HostDrawings, AddUpdateRefuseAndDelete) {
    Host host;
    host.addChart();
    Chart& chart = host.addChart();  // chart number 2
    StudyInterface& sc = chart.sc();

    char label[] = "Daily limit";
    DrawingRequest daily = lineRequest(2, -1, 95.0, label);
    ASSERT_EQ(sc.addOrUpdateDrawing(&sc, &daily), 1);
    EXPECT_EQ(daily.lineNumber, 1);
    // The stored drawing must own its label. Both the copy and the pointer inside the stored
    // request are checked, since the pointer has to lead to the host's copy and not to this
    // buffer.
    std::memset(label, 'x', sizeof label - 1);
    ASSERT_EQ(chart.drawings().count(1), 1u);
    EXPECT_STREQ(chart.drawings().at(1).request.label, "Daily limit");
    EXPECT_EQ(chart.drawings().at(1).label, "Daily limit");

    // 0 asks for a new line just as -1 does, and gets the next free number, 2.
    DrawingRequest floor = lineRequest(2, 0, 90.0, "Drawdown floor");
    ASSERT_EQ(sc.addOrUpdateDrawing(&sc, &floor), 1);
    EXPECT_EQ(floor.lineNumber, 2);

    // A known number moves the line in place: the price changes from 95.0 to 96.5 and there are
    // still two drawings.
    DrawingRequest move = lineRequest(2, 1, 96.5, "Daily limit");
    ASSERT_EQ(sc.addOrUpdateDrawing(&sc, &move), 1);
    EXPECT_EQ(move.lineNumber, 1);
    EXPECT_EQ(chart.drawings().size(), 2u);
    EXPECT_EQ(chart.drawings().at(1).request.price, 96.5);

    // A number the host does not know gets a new line.
    DrawingRequest unknown = lineRequest(2, 40, 80.0, "x");
    ASSERT_EQ(sc.addOrUpdateDrawing(&sc, &unknown), 1);
    // The number asked for, 40, is not adopted; the line gets the next one in sequence, 3.
    EXPECT_EQ(unknown.lineNumber, 3);

    chart.refuseDrawings(2);
    DrawingRequest refused = lineRequest(2, 1, 97.0, "Daily limit");
    EXPECT_EQ(sc.addOrUpdateDrawing(&sc, &refused), 0);
    EXPECT_EQ(sc.addOrUpdateDrawing(&sc, &refused), 0);
    EXPECT_EQ(chart.drawings().at(1).request.price, 96.5);
    EXPECT_EQ(sc.addOrUpdateDrawing(&sc, &refused), 1);
    EXPECT_EQ(chart.drawings().at(1).request.price, 97.0);

    // A request naming another chart's number is refused, and its lineNumber stays -1, so the
    // caller cannot mistake it for a line that exists.
    DrawingRequest otherChart = lineRequest(1, -1, 97.0, "x");
    EXPECT_EQ(sc.addOrUpdateDrawing(&sc, &otherChart), 0);
    EXPECT_EQ(otherChart.lineNumber, -1);

    EXPECT_EQ(sc.deleteDrawing(&sc, 1, 0, 1), 0);  // another chart's number
    EXPECT_EQ(sc.deleteDrawing(&sc, 2, 0, 1), 1);
    EXPECT_EQ(sc.deleteDrawing(&sc, 2, 0, 1), 0);
    EXPECT_EQ(chart.drawings().count(1), 0u);
    EXPECT_EQ(chart.drawings().size(), 2u);
}

// A paint callback that goes through the paint operations once, in a fixed order with fixed
// arguments. The recording test compares its output word for word, and the caching test relies on
// it measuring exactly one text, so a change here affects both.
void paintSomething(void*, void*, StudyInterface* sc) {
    sc->fillRectangle(sc, 10, 20, 300, 169, 0x1E1A16);
    const PenDescription pen{5, 0, 1};
    sc->selectPen(sc, &pen);
    const FillDescription fill{1, 0x76C002, 0};
    sc->drawEllipse(sc, 22, 24, 29, 31, &fill);
    sc->restorePenAndBrush(sc);
    FontDescription font = veskarDefaultFontDescription();
    font.face = "Segoe UI";
    font.size = 9;
    font.weight = 600;
    TextExtent extent{};
    sc->measureTextExtent(sc, "VESKAR", &font, &extent);
    sc->selectFont(sc, &font);
    sc->setTextColour(sc, 0xEFECEA);
    sc->setBackgroundMode(sc, 1);
    sc->setTextAlignment(sc, 0);
    sc->drawTextAt(sc, "VESKAR", 22, 24);
    sc->endPaintA(sc);
    sc->endPaintB(sc);
    sc->endPaintC(sc);
    sc->endPaintD(sc);
}

// Operations count only between the start and the end of host.paint. Calls before and after are
// made directly on the record to show that they leave no trace.
TEST(HostPaint, OperationsAreRecordedInOrderOnlyDuringAPaint) {
    Host host;
    // A measurer that works by arithmetic keeps the expected "32 12" independent of the fonts
    // installed on the machine.
    host.measurer = fixedTextExtent;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();

    sc.fillRectangle(&sc, 0, 0, 1, 1, 0);  // outside a paint: ignored
    host.paint(chart);                     // no callback yet: nothing drawn
    EXPECT_TRUE(chart.paintOps().empty());

    sc.drawingCallback = paintSomething;
    host.paint(chart);
    std::vector<std::string> lines;
    for (const DrawOp& op : chart.paintOps()) {
        // The operations are compared as text, so one comparison covers their names, arguments and
        // order, and a failure prints readable lines.
        lines.push_back(op.describe());
    }
    const std::vector<std::string> expected = {
        "fillRectangle 10 20 300 169 0x1E1A16",
        "selectPen 5 0 1",
        "drawEllipse 22 24 29 31 1 0x76C002 0",
        "restorePenAndBrush",
        "measureTextExtent \"VESKAR\" \"Segoe UI\" 9 600 -> 32 12",
        "selectFont \"Segoe UI\" 9 600",
        "setTextColour 0xEFECEA",
        "setBackgroundMode 1",
        "setTextAlignment 0",
        "drawTextAt 22 24 \"VESKAR\"",
        "endPaintA",
        "endPaintB",
        "endPaintC",
        "endPaintD",
    };
    EXPECT_EQ(lines, expected);

    host.paint(chart);  // a new paint starts a new list
    EXPECT_EQ(chart.paintOps().size(), expected.size());
    // The paint is over, so this call must not be appended to its finished list.
    sc.endPaintA(&sc);
    EXPECT_EQ(chart.paintOps().size(), expected.size());

    // With recording off, the paint keeps no operations, and the list of the previous paint is
    // gone too.
    host.recording = false;
    host.paint(chart);
    EXPECT_TRUE(chart.paintOps().empty());
}

TEST(HostPaint, MeasurementUsesTheHostMeasurer) {
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    // The formula makes the result traceable to its inputs: "abc" gives 3 * 100 plus the default
    // weight of 400, so 700, and the height is the default size, 10.
    host.measurer = [](const std::string& text, const FontDescription& font) {
        return TextExtent{static_cast<int32_t>(text.size()) * 100 + font.weight, font.size};
    };
    FontDescription font = veskarDefaultFontDescription();
    TextExtent extent{};
    sc.measureTextExtent(&sc, "abc", &font, &extent);
    EXPECT_EQ(extent.width, 700);
    EXPECT_EQ(extent.height, 10);
}

// Extents are kept per text and font: a repaint of the same panel measures nothing new, and
// another measurer starts afresh.
TEST(HostPaint, ExtentsAreMeasuredOncePerTextAndFont) {
    // The measurer counts its own calls, so the test can tell an extent that was kept from one
    // that was measured again.
    Host host;
    Chart& chart = host.addChart();
    StudyInterface& sc = chart.sc();
    int calls = 0;
    host.measurer = [&calls](const std::string& text, const FontDescription& font) {
        ++calls;
        // Adding the italic flag to the width makes upright and italic text differ by one pixel,
        // so an extent kept for the wrong font would be noticed.
        return TextExtent{static_cast<int32_t>(text.size()) * 10 + font.italic, font.size};
    };
    sc.drawingCallback = paintSomething;
    host.paint(chart);
    ASSERT_EQ(calls, 1);
    // A copy is needed, since the next paint replaces the chart's list. The comparison below shows
    // that a paint served from kept extents records the same operations, the measurement included.
    const std::vector<DrawOp> first = chart.paintOps();
    host.paint(chart);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(chart.paintOps().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(chart.paintOps()[i].describe(), first[i].describe());
    }

    // Any difference in the text or the font is a new measurement.
    FontDescription font = veskarDefaultFontDescription();
    TextExtent extent{};
    const auto measure = [&](const char* text, const FontDescription& f) {
        sc.measureTextExtent(&sc, text, &f, &extent);
        return extent;
    };
    EXPECT_EQ(measure("abc", font).width, 30);
    EXPECT_EQ(calls, 2);
    // The font changes one property at a time: italic, then size, then face, then a longer text.
    // With "VESKAR" and the first "abc", that makes 6 calls.
    font.italic = 1;
    EXPECT_EQ(measure("abc", font).width, 31);
    font.size = 12;
    EXPECT_EQ(measure("abc", font).height, 12);
    font.face = "Tahoma";
    measure("abc", font);
    measure("abcd", font);
    EXPECT_EQ(calls, 6);
    // This combination was measured two calls earlier, so it is answered from the kept extents
    // although another text came in between.
    measure("abc", font);
    EXPECT_EQ(host.measurer.measuredCount(), 6);

    // Assigning a measurer must drop the extents of the old one, or "abc" would still have its old
    // width. The old lambda stays at 6 calls, while measuredCount carries on to 7: it counts
    // measurements across measurers.
    host.measurer = fixedTextExtent;
    EXPECT_EQ(measure("abc", font).width, fixedTextExtent("abc", font).width);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(host.measurer.measuredCount(), 7);
}

// What the measuring paint below measures, and the extent it got.
const char* measuredText = "abc";
const char* measuredFace = "Segoe UI";
// Written by the paint callback and read by the test once host.paint has returned.
TextExtent measuredExtent{};

// The callback is a plain function without captures, so its text, face and result travel through
// the variables above. It measures exactly once, so each paint has a single place to compare with
// the last one.
void paintOneMeasurement(void*, void*, StudyInterface* sc) {
    FontDescription font = veskarDefaultFontDescription();
    font.face = measuredFace;
    sc->measureTextExtent(sc, measuredText, &font, &measuredExtent);
}

// A repaint compares each measurement with the one at its place in the last paint: a text or a
// face that differs there only in its last byte or its length is still measured as itself.
TEST(HostPaint, ARepaintTellsEveryChangedTextAndFaceApart) {
    Host host;
    Chart& chart = host.addChart();
    // Text and face are joined into one key whose hash becomes the width and whose length becomes
    // the height, so mixing up two cases would show. The same function also computes the expected
    // values.
    const auto extentOf = [](const std::string& text, const FontDescription& font) {
        const std::string key = text + "|" + (font.face != nullptr ? font.face : "(null)");
        return TextExtent{static_cast<int32_t>(std::hash<std::string>{}(key) % 100000),
                          static_cast<int32_t>(key.size())};
    };
    host.measurer = extentOf;
    chart.sc().drawingCallback = paintOneMeasurement;
    const auto paintAndCheck = [&](const char* text, const char* face, bool keepOps) {
        measuredText = text;
        measuredFace = face;
        host.paint(chart, keepOps);
        FontDescription expected = veskarDefaultFontDescription();
        // The host is expected to hand a null face to the measurer as an empty one. "abc|" has
        // length 4, whereas a null passed on would give "abc|(null)" with length 10, so the height
        // tells them apart.
        expected.face = face != nullptr ? face : "";
        const TextExtent want = extentOf(text, expected);
        EXPECT_EQ(measuredExtent.width, want.width)
            << '"' << text << "\" in " << (face ? face : "null");
        EXPECT_EQ(measuredExtent.height, want.height) << '"' << text << '"';
    };
    // Each case differs from "abc" in "Segoe UI" by little: the last byte at equal length ("abd",
    // "Segoe UJ"), a shorter or longer string, or an empty or null one. Comparing only lengths or
    // only a common prefix would confuse some of them.
    const struct {
        const char* text;
        const char* face;
    } cases[] = {{"abd", "Segoe UI"}, {"ab", "Segoe UI"}, {"abcd", "Segoe UI"},
                 {"", "Segoe UI"},    {"abc", "Segoe"},   {"abc", "Segoe UIX"},
                 {"abc", "Segoe UJ"}, {"abc", ""},        {"abc", nullptr}};
    for (const bool keepOps : {false, true}) {
        for (const auto& c : cases) {
            // The base text is painted again before each case, so the entry of the previous paint
            // is the near miss and not the preceding case.
            paintAndCheck("abc", "Segoe UI", keepOps);
            paintAndCheck(c.text, c.face, keepOps);
            paintAndCheck(c.text, c.face, keepOps);  // the same again, now from the last paint
        }
    }
    // The last paint had a null face; this checks the way back from it to a named face.
    paintAndCheck("abc", "Segoe UI", true);
}

// describe() must give one unambiguous line per operation, since other tests compare these lines
// as text.
TEST(DrawOpDescribe, TextsAreQuotedAndEscaped) {
    struct Case {
        DrawOp op;
        const char* line;
    };
    // Quotes and backslashes get a backslash, and a tab becomes \x09. A colour has at least six
    // hex digits and more when needed: 0 prints as 0x000000, but 0xFFFFFFFF keeps its eight. A
    // font's face is printed ahead of its numbers, although the operation stores the numbers
    // first.
    const Case cases[] = {
        {{"drawTextAt", {-3, 7}, "say \"hi\"\\", ""}, "drawTextAt -3 7 \"say \\\"hi\\\"\\\\\""},
        {{"drawTextAt", {0, 0}, "a\tb", ""}, "drawTextAt 0 0 \"a\\x09b\""},
        {{"selectFont", {11, 400, 1, 0}, "Arial", ""}, "selectFont \"Arial\" 11 400 1 0"},
        {{"setTextColour", {0xFFFFFFFF}, "", ""}, "setTextColour 0xFFFFFFFF"},
        {{"fillRectangle", {0, 0, 1, 1, 0}, "", ""}, "fillRectangle 0 0 1 1 0x000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.op.describe(), c.line);
    }
}

// A study linked into the test: registers two outputs, writes outputs and counts its calls.
struct TestStudyLog {
    int registrations = 0;
    int normalCalls = 0;
    int lastCalls = 0;
    // This one runs the other way: the test sets it, and the study writes it to the newest bar.
    double newestValue = 0;
};
// The study is a plain function, so its log has to be global. It outlives a restart of the host,
// and the test therefore resets it at its start.
TestStudyLog testStudyLog;

void testStudyPaint(void*, void*, StudyInterface* sc) {
    sc->endPaintA(sc);
}

// The host calls this one function for three purposes, told apart by flags in the record.
// Registration and the last call return early, so counting, outputs and drawings happen only in
// normal calls.
void testStudy(StudyInterface* sc) {
    if (sc->registrationRequested != 0) {
        ++testStudyLog.registrations;
        // The record keeps just the pointer, so the name needs static storage to be readable after
        // this function has returned.
        static char name[] = "Test study";
        sc->studyName = name;
        sc->studyDescription = "Writes outputs.";
        sc->graphRegion = 0;
        const OutputDefinition first{"First", 5, 0x76C002, 1, 0};
        const OutputDefinition second{"Second", 5, 0x54B5F2, 2, 0};
        sc->defineOutput(sc, 0, &first);
        sc->defineOutput(sc, 1, &second);
        return;
    }
    if (sc->lastCall != 0) {
        ++testStudyLog.lastCalls;
        return;
    }
    ++testStudyLog.normalCalls;
    *sc->persistentInt(sc, 4) += 1;
    // The callback is set in normal calls only, so a host that has just restarted has nothing to
    // paint until the next call.
    sc->drawingCallback = testStudyPaint;
    const int32_t last = sc->barCount - 1;
    // With no bars, last is -1 and writing to the outputs would go out of bounds.
    if (last >= 0) {
        sc->outputValues(sc, 0)[last] = testStudyLog.newestValue;
        // Writes the value the element already holds: still a write.
        sc->outputValues(sc, 1)[0] = 0.0;
    }
    // The number is -1 each time and the one handed back is dropped, so each normal call adds
    // another line. The test counts on that: two calls, two drawings.
    DrawingRequest line = lineRequest(sc->chartNumber, -1, 99.0, "line");
    sc->addOrUpdateDrawing(sc, &line);
}

// This function, testStudyVersion and testStudy together are what StudyLibrary::fromFunctions
// needs to stand in for a loaded library.
const char* testStudyName() {
    return "Test library";
}
int32_t testStudyVersion() {
    return 7;
}

// Takes one study through registration, two calls, a paint and a restart. The steps build on each
// other: the call counts and the drawings checked late in the test come from the calls before.
TEST(HostStudyCalls, RegistrationOutputsAndRestart) {
    testStudyLog = TestStudyLog{};
    Host host;
    // The library is set before the chart is added, because adding a chart is what triggers the
    // registration call.
    host.setLibrary(StudyLibrary::fromFunctions(testStudyName, testStudyVersion, testStudy));
    ASSERT_NE(host.library(), nullptr);
    EXPECT_EQ(host.library()->displayName(), "Test library");
    EXPECT_EQ(host.library()->version(), 7);

    Chart& chart = host.addChart();
    EXPECT_EQ(testStudyLog.registrations, 1);
    EXPECT_EQ(chart.studyName, "Test study");
    EXPECT_EQ(chart.studyDescription, "Writes outputs.");
    EXPECT_EQ(chart.registeredGraphRegion, 0);
    ASSERT_EQ(chart.outputCount(), 2);
    EXPECT_EQ(chart.output(1).name, "Second");
    EXPECT_EQ(chart.output(1).style.lineWidth, 2);
    OutputStyle style{};
    chart.sc().getOutputStyle(&chart.sc(), 1, &style);
    EXPECT_EQ(style.colour, 0x54B5F2u);
    // Outputs 0 and 1 exist; asking for the next one gives null and not a new output.
    EXPECT_EQ(chart.sc().outputValues(&chart.sc(), 2), nullptr);

    chart.barCount = 3;
    testStudyLog.newestValue = 1234.5;
    host.call(chart);
    EXPECT_EQ(chart.output(0).values, (std::vector<double>{0, 0, 1234.5}));
    // The written marks tell a bar the study set from one that merely holds 0. With 3 bars, the
    // study writes element 2 of the first output.
    EXPECT_EQ(chart.output(0).written, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(chart.output(1).values, (std::vector<double>{0, 0, 0}));
    // Element 0 is marked although it was given the 0 it already had, so the mark cannot come from
    // comparing values.
    EXPECT_EQ(chart.output(1).written, (std::vector<bool>{true, false, false}));

    // More bars: the old values stay, the new bar starts at 0, and marks are per call.
    chart.barCount = 4;
    testStudyLog.newestValue = -1;
    host.call(chart);
    EXPECT_EQ(chart.output(0).values, (std::vector<double>{0, 0, 1234.5, -1}));
    EXPECT_EQ(chart.output(0).written, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(chart.persistentInt(4), 2);

    host.paint(chart);
    ASSERT_EQ(chart.paintOps().size(), 1u);
    EXPECT_EQ(chart.drawings().size(), 2u);

    std::string error;
    // A restart gives the study its last call, then clears persistent values and drawings and
    // registers afresh. The checks that follow take these one by one.
    ASSERT_TRUE(host.restart(error)) << error;
    EXPECT_EQ(testStudyLog.lastCalls, 1);
    EXPECT_EQ(chart.persistentInt(4), 0);
    EXPECT_TRUE(chart.drawings().empty());
    host.paint(chart);  // the callback went with the old library
    EXPECT_TRUE(chart.paintOps().empty());
    EXPECT_EQ(chart.studyName, "Test study");
    host.call(chart);
    // The log is global and counts across the restart, 2 + 1 = 3, while the persistent counter
    // began again at 0 and is now 1.
    EXPECT_EQ(testStudyLog.normalCalls, 3);
    EXPECT_EQ(chart.persistentInt(4), 1);
}

// There are two ways to fail: the file cannot be loaded, or it loads but lacks an export. The
// message must name the path in both cases and the export in the second.
TEST(StudyLibraryLoad, ErrorsNameThePathAndTheMissingExport) {
    std::string error;
    const std::string missing = "no-such-folder/NoSuchStudy.bin";
    EXPECT_EQ(StudyLibrary::load(missing, error), nullptr);
    EXPECT_NE(error.find(missing), std::string::npos) << error;

#ifdef _WIN32
    // A library the system can certainly load but that has none of a study's exports, which leads
    // to the second kind of failure.
    const std::string withoutExports = "kernel32.dll";
#else
    const std::string withoutExports = "libm.so.6";
#endif
    // Emptied so that text from the first failure cannot satisfy the searches below.
    error.clear();
    EXPECT_EQ(StudyLibrary::load(withoutExports, error), nullptr);
    EXPECT_NE(error.find(withoutExports), std::string::npos) << error;
    EXPECT_NE(error.find("scdll_DLLName"), std::string::npos) << error;

    Host host;
    // After a failed load the host has no library, not a half-loaded one.
    EXPECT_FALSE(host.loadLibrary(missing, error));
    EXPECT_EQ(host.library(), nullptr);
}

#ifdef VESKAR_LIBRARY
// Runs against the real study library, whose path the build supplies. The name, version and counts
// are exact, so adding an input or output to the study, or raising its version, means updating
// them here.
TEST(StudyLibraryLoad, LoadsTheBuiltLibraryByItsExports) {
    std::string error;
    const auto library = StudyLibrary::load(VESKAR_LIBRARY, error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->displayName(), "Veskar by Korvel");
    EXPECT_EQ(library->version(), 2969);

    Host host;
    ASSERT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
    Chart& chart = host.addChart();
    EXPECT_EQ(chart.studyName, "Veskar");
    EXPECT_EQ(chart.outputCount(), 11);
    EXPECT_EQ(chart.inputCount(), 34);
    // The study gets its closing call while the host still holds the library.
    host.lastCall(chart);
}
#endif

// A library named on the command line is a file: a bare name is the one in the current folder,
// never a library of that name that the system's search finds elsewhere.
TEST(StudyLibraryLoad, ABareNameIsTheFileInTheCurrentFolder) {
#ifdef _WIN32
    const std::string systemName = "kernel32.dll";
#else
    const std::string systemName = "libm.so.6";
#endif
    namespace fs = std::filesystem;
    // Random numbers in the folder name keep test runs that share the temporary directory from
    // meeting in one folder.
    std::random_device rd;
    const fs::path folder = fs::temp_directory_path() /
                            ("veskar-library-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder / "sub");
    // The current folder belongs to the whole process, so the old one is remembered and put back
    // at the end for the tests that follow.
    const fs::path before = fs::current_path();
    fs::current_path(folder);

    // Compared with current_path() and not with folder, because the system may report the same
    // place under a different spelling, for example with symbolic links resolved.
    EXPECT_EQ(fs::path(libraryFileOf(systemName)), fs::current_path() / systemName);
    EXPECT_EQ(fs::path(libraryFileOf("sub/" + systemName)),
              fs::current_path() / "sub" / systemName);
    const fs::path elsewhere = fs::current_path() / "sub";
    // A path that is already absolute comes back unchanged.
    EXPECT_EQ(fs::path(libraryFileOf(elsewhere.string())), elsewhere);
    std::string error;
    {
        Host host;
        EXPECT_FALSE(host.loadLibrary(libraryFileOf(systemName), error));
        // Not found at all: the system's own library was not loaded in its place.
        EXPECT_EQ(error.find("lacks the export"), std::string::npos) << error;
        EXPECT_NE(error.find(systemName), std::string::npos) << error;
    }
#ifdef VESKAR_LIBRARY
    // A relative build path is resolved from the program's folder, since the current folder has
    // just been changed and would lead nowhere.
    const fs::path built = fs::path(VESKAR_LIBRARY).is_absolute()
                               ? fs::path(VESKAR_LIBRARY)
                               : fs::path(fileNextToProgram(VESKAR_LIBRARY));
    const std::string name = built.filename().string();
    {
        Host host;
        // Tried three times as the file moves closer: with no copy in the folder the bare name
        // fails, with a copy in sub it still fails because subfolders are not searched, and "sub/"
        // plus the name then loads it.
        EXPECT_FALSE(host.loadLibrary(libraryFileOf(name), error));
        fs::copy_file(built, folder / "sub" / name);
        EXPECT_FALSE(host.loadLibrary(libraryFileOf(name), error));
        ASSERT_TRUE(host.loadLibrary(libraryFileOf("sub/" + name), error)) << error;
        EXPECT_EQ(host.addChart().studyName, "Veskar");
        host.lastCall(host.chart(0));
    }
    {
        // Only now does the bare name have a file in the current folder. The host is a new one, so
        // nothing can remain from the library loaded out of sub.
        fs::copy_file(built, folder / name);
        Host host;
        ASSERT_TRUE(host.loadLibrary(libraryFileOf(name), error)) << error;
        EXPECT_EQ(host.addChart().studyName, "Veskar");
        host.lastCall(host.chart(0));
    }
#endif
    // The process leaves the folder before deleting it, as a system may refuse to remove a folder
    // that is in use.
    fs::current_path(before);
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    fs::remove_all(folder, ec);
}

TEST(FixedTextExtent, RoundsToTheNearestPixel) {
    struct Case {
        const char* text;
        int32_t size;
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {
        {"Ag", 10, 12, 13}, {"Ag", 11, 13, 15}, {"Ag", 9, 11, 12},     {"VESKAR", 9, 32, 12},
        {"", 10, 0, 13},    {"x", 7, 4, 9},     {"abcde", 24, 72, 32}, {"abc", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.size));
        FontDescription font = veskarDefaultFontDescription();
        font.size = c.size;
        const TextExtent e = fixedTextExtent(c.text, font);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
    }
}

TEST(HostDateTimeText, UnixAndIsoRoundTrips) {
    // A HostDateTime counts microseconds from 1899-12-30, which lies 25569 days before the Unix
    // epoch.
    EXPECT_EQ(hostDateTimeFromUnix(UnixSeconds{0}), 25569LL * 86400 * 1000000);
    EXPECT_EQ(unixFromHostDateTime(0).value, -25569LL * 86400);
    EXPECT_EQ(unixFromHostDateTime(hostDateTimeFromUnix(UnixSeconds{1704067200}) + 999999).value,
              1704067200);
    // Conversion to whole seconds rounds down, also before 1970: one microsecond after -5 is still
    // -5, where rounding towards zero would give -4.
    EXPECT_EQ(unixFromHostDateTime(hostDateTimeFromUnix(UnixSeconds{-5}) + 1).value, -5);

    struct Case {
        const char* text;
        int64_t unix;
    };
    // The cases sit on edges: a leap day, the second before the epoch, the zero of HostDateTime
    // (-25569 * 86400 = -2209161600) and the first second that no longer fits a signed 32-bit
    // count.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},           {"2024-01-02T15:04:05Z", 1704207845},
        {"2000-02-29T23:59:59Z", 951868799},   {"1969-12-31T23:59:59Z", -1},
        {"1899-12-30T00:00:00Z", -2209161600}, {"2038-01-19T03:14:08Z", 2147483648},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        HostDateTime parsed = 0;
        ASSERT_TRUE(parseIsoDateTime(c.text, parsed));
        EXPECT_EQ(unixFromHostDateTime(parsed).value, c.unix);
        EXPECT_EQ(formatIsoDateTime(parsed), c.text);
    }
    // Parts of a second: milliseconds when they say it all, else microseconds.
    EXPECT_EQ(formatIsoDateTime(hostDateTimeFromUnix(UnixSeconds{0}) + 500000),
              "1970-01-01T00:00:00.500Z");
    // One second before the epoch plus 999999 microseconds must stay in 1969, with the fraction
    // counted forward from the whole second.
    EXPECT_EQ(formatIsoDateTime(hostDateTimeFromUnix(UnixSeconds{-1}) + 999999),
              "1969-12-31T23:59:59.999999Z");
    struct Fraction {
        const char* text;
        int64_t micros;  // after the whole second
    };
    // The digits of a fraction count by position, not as a plain number: ".5" is 500000
    // microseconds, ".250" is 250000 and ".000001" is 1.
    for (const Fraction& f :
         {Fraction{"2024-01-02T15:04:05.250Z", 250000}, Fraction{"2024-01-02T15:04:05.5Z", 500000},
          Fraction{"2024-01-02T15:04:05.000001Z", 1}}) {
        SCOPED_TRACE(f.text);
        HostDateTime parsed = 0;
        ASSERT_TRUE(parseIsoDateTime(f.text, parsed));
        EXPECT_EQ(parsed, hostDateTimeFromUnix(UnixSeconds{1704207845}) + f.micros);
    }

    // The format is strict: fixed digit counts, a T, a closing Z with nothing after it, real
    // calendar dates, and one to six fraction digits after a dot. The signs in "+024" and ".-5"
    // are there because common number parsers accept them.
    for (const char* bad :
         {"", "2024-01-02 15:04:05Z", "2024-01-02T15:04:05", "2024-13-01T00:00:00Z",
          "2023-02-29T00:00:00Z", "2024-01-02T24:00:00Z", "2024-01-02T15:60:05Z",
          "2024-01-02T15:04:5xZ", "2024-1-02T15:04:05Z", "+024-01-02T15:04:05Z",
          "2024-01-02T15:04:05Z ", "2024-01-02T15:04:05.Z", "2024-01-02T15:04:05.1234567Z",
          "2024-01-02T15:04:05,5Z", "2024-01-02T15:04:05.-5Z"}) {
        SCOPED_TRACE(bad);
        // Starting from 42 shows that a failed parse leaves the caller's value alone.
        HostDateTime parsed = 42;
        EXPECT_FALSE(parseIsoDateTime(bad, parsed));
        EXPECT_EQ(parsed, 42);
    }
}

#ifdef VESKAR_HAVE_PICTURES

using testing::PngImage;
using testing::readPng;
using testing::ScratchFolder;
using testing::utf8Of;

// Draws a recorded paint into a file, reads the file back and probes single pixels, so that edges,
// byte order and painting order are checked in the finished picture.
TEST(PaintPng, ReplaysRectanglesDotsAndText) {
    ScratchFolder folder("veskar-png-");
    const std::string path = utf8Of(folder.path() / "paint.png");

    // The order matters: the red line is one row high and covers row 20 of the box only because it
    // comes second. The dot spans 21 pixels from 140 to 161, so its centre is pixel 150, while 141
    // falls in the corner outside the circle.
    const std::vector<DrawOp> ops = {
        {"fillRectangle", {10, 20, 110, 70, 0x1E1A16}, "", ""},  // (22, 26, 30)
        {"fillRectangle", {10, 20, 110, 21, 0x0000FF}, "", ""},  // a red top line
        {"drawEllipse", {140, 40, 161, 61, 1, 0x00FF00, 0}, "", ""},
        {"selectFont", {20, 600, 0, 0}, "Segoe UI", ""},
        {"setTextColour", {0xFFFFFF}, "", ""},
        {"drawTextAt", {20, 30}, "MMMM", ""},
        {"endPaintA", {}, "", ""},
    };
    std::string error;
    ASSERT_TRUE(renderPaintToPng(ops, 200, 100, 0x804020, path, &error)) << error;

    PngImage png;
    ASSERT_TRUE(readPng(path, png));
    EXPECT_EQ(png.width, 200);
    EXPECT_EQ(png.height, 100);
    struct Probe {
        int32_t x, y;
        uint32_t colour;
        const char* what;
    };
    const Probe probes[] = {
        {0, 0, 0x804020, "background"},
        {10, 69, 0x1E1A16, "last row and first column of the fill"},
        {110, 69, 0x804020, "right edge is exclusive"},
        {109, 70, 0x804020, "bottom edge is exclusive"},
        {50, 20, 0x0000FF, "colour bytes are 0x00BBGGRR"},
        {150, 50, 0x00FF00, "centre of the dot"},
        {141, 41, 0x804020, "outside the dot's circle"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(png.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    // Neither the background nor the fills are white, so a white pixel can only come from the
    // text. The scanned area lies within the box, and blended edge pixels are not counted; the
    // limit of 50 is far below what four wide letters should give.
    int white = 0;
    for (int32_t y = 30; y < 70; ++y) {
        for (int32_t x = 20; x < 110; ++x) {
            white += png.at(x, y) == 0xFFFFFF ? 1 : 0;
        }
    }
    EXPECT_GT(white, 50);  // the text was drawn in its colour inside the box

    error.clear();
    // A width of 0 is refused with a message, and no file may be left behind.
    EXPECT_FALSE(renderPaintToPng(ops, 0, 100, 0, utf8Of(folder.path() / "none.png"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "none.png"));
}

TEST(Picture, LinesTextAndAFileInAUtf8Folder) {
    ScratchFolder folder("veskar-picture-");
    // The literal is split before "fice" because a hex escape takes as many hex digits as follow,
    // and the f would become part of the last byte.
    const std::filesystem::path inner = folder.path() / testing::pathOfUtf8(
                                                            "b\xC3\xA9n\xC3\xA9"
                                                            "fice");
    std::filesystem::create_directories(inner);
    std::unique_ptr<Picture> picture = Picture::create(120, 80, 0x000000);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 120);
    EXPECT_EQ(picture->height(), 80);
    picture->line(10, 10, 110, 10, 0x0000FF, 3);
    // The two legs share the corner at (60, 30). The probes at (30, 30) and (60, 50) sit in the
    // middle of each leg, away from the ends and the corner.
    picture->polyline({{10, 30}, {60, 30}, {60, 70}}, 0x00FF00, 2);
    picture->polyline({{5, 5}}, 0xFFFFFF, 2);  // one point: nothing
    FontDescription font = veskarDefaultFontDescription();
    font.size = 12;
    const TextExtent extent = picture->measureText("Ab 1", font);
    EXPECT_GT(extent.width, 10);
    EXPECT_GT(extent.height, 8);
    // Measured with the fonts the pictures are drawn with, as the panel's layout is.
    const TextExtent host = defaultTextMeasurer()("Ab 1", font);
    EXPECT_EQ(host.width, extent.width);
    EXPECT_EQ(host.height, extent.height);
    picture->drawText(70, 40, "Ab 1", font, 0xFFFFFF);

    const std::string path = utf8Of(inner / "lines.png");
    std::string error;
    ASSERT_TRUE(picture->writePng(path, error)) << error;
    PngImage png;
    ASSERT_TRUE(readPng(path, png));
    EXPECT_EQ(png.at(60, 10), 0x0000FFu);  // on the thick line
    EXPECT_EQ(png.at(60, 14), 0x000000u);  // below it
    EXPECT_EQ(png.at(30, 30), 0x00FF00u);  // first leg
    EXPECT_EQ(png.at(60, 50), 0x00FF00u);  // second leg
    EXPECT_EQ(png.at(5, 5), 0x000000u);
    int lit = 0;
    for (int32_t y = 40; y < 40 + extent.height; ++y) {
        // The scan stops at 120, the picture's width, since the text starts at 70 and a wide font
        // could carry its extent past the edge.
        for (int32_t x = 70; x < std::min(120, 70 + extent.width); ++x) {
            // Anything that is not black counts, blended edges included, because small letters may
            // have few fully white pixels.
            lit += png.at(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 10);
}

// Creating reports a bad size with a null picture, while writing reports through its return value
// and a message.
TEST(Picture, RefusedSizesAndFailedWritesSayWhy) {
    EXPECT_EQ(Picture::create(0, 10, 0), nullptr);
    EXPECT_EQ(Picture::create(10, -1, 0), nullptr);
    std::unique_ptr<Picture> picture = Picture::create(4, 4, 0x102030);
    ASSERT_NE(picture, nullptr);
    ScratchFolder folder("veskar-picture-");
    std::string error;
    // The folder "missing" does not exist, and writing must fail instead of creating it.
    EXPECT_FALSE(picture->writePng(utf8Of(folder.path() / "missing" / "x.png"), error));
    EXPECT_FALSE(error.empty());
    // The message has to stay on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing" / "x.png"));

    error.clear();
    const std::vector<DrawOp> none;
    // An empty list of operations is a valid, blank paint; the failure must come from the path
    // alone.
    EXPECT_FALSE(
        renderPaintToPng(none, 10, 10, 0, utf8Of(folder.path() / "missing" / "y.png"), &error));
    EXPECT_FALSE(error.empty());
}

// Real fonts differ between machines, so only order is compared: bold is wider than regular, and
// double the size is larger in both directions. One property changes per step, which is why the
// large text is compared with the bold one.
TEST(PaintPng, MeasurementFollowsSizeAndWeight) {
    const TextMeasurer measure = defaultTextMeasurer();
    FontDescription font = veskarDefaultFontDescription();
    font.face = "Segoe UI";
    font.size = 10;
    const TextExtent regular = measure("Daily loss", font);
    font.weight = 600;
    const TextExtent bold = measure("Daily loss", font);
    font.size = 20;
    const TextExtent large = measure("Daily loss", font);
    EXPECT_GT(regular.width, 20);
    EXPECT_GT(regular.height, 8);
    EXPECT_GT(bold.width, regular.width);
    EXPECT_GT(large.height, bold.height);
    EXPECT_GT(large.width, bold.width);
    // The same text and font must give the same extent again, or a panel's layout could shift
    // between paints.
    const TextExtent again = measure("Daily loss", font);
    EXPECT_EQ(again.width, large.width);
    EXPECT_EQ(again.height, large.height);
    // Bytes that are not UTF-8 still lay out (read as Latin-1).
    EXPECT_GT(measure("caf\xE9", font).width, 0);
}

#else

// In a build without pictures, the drawing functions fail cleanly with a message or a null
// picture. The default measurer still works and falls back to the fixed rule: "Ag" at the default
// size 10 is 12 by 13, as in the table for fixedTextExtent.
TEST(PaintPng, UnavailableWithoutADrawingLibrary) {
    std::string error;
    EXPECT_FALSE(renderPaintToPng({}, 10, 10, 0, "unused.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Picture::create(10, 10, 0), nullptr);
    FontDescription font = veskarDefaultFontDescription();
    const TextExtent e = defaultTextMeasurer()("Ag", font);
    EXPECT_EQ(e.width, 12);
    EXPECT_EQ(e.height, 13);
}

#endif

}  // namespace
}  // namespace korvel::veskar::sim
