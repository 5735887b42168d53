/*
 * Sets up one simulated chart and drives it through calls whose readings are chosen so that each
 * takes a known path through the study. Control passes from the rig into the study and out to the
 * host's operations, with an optional global hook at each border. The constructor brings the chart
 * to its steady state; after that the call methods change account or clock first and call second.
 * A canvas that only counts serves the paint measurements.
 */
#include "bench_rig.h"

#include <string>
#include <utility>

#include "bare_study.h"
#include "host/call_cycle.h"
#include "panel/render_panel.h"
#include "rules/limits.h"
#include "settings/registration.h"
#include "settings/rule_settings.h"

namespace korvel::veskar::bench {

// Shared by the whole process; a null hook is skipped, so a rig also runs with nothing counting.
CallHooks callHooks;

namespace {

void enterStudy() {
    if (callHooks.studyEnter != nullptr) {
        callHooks.studyEnter();
    }
}

void leaveStudy() {
    if (callHooks.studyLeave != nullptr) {
        callHooks.studyLeave();
    }
}

void veskarEntry(StudyInterface* sc) {
    enterStudy();
    runStudy(*sc);
    leaveStudy();
}

void bareEntry(StudyInterface* sc) {
    enterStudy();
    bareStudy(sc);
    leaveStudy();
}

const char* veskarName() {
    return "Veskar by Korvel";
}

int32_t veskarVersion() {
    return VESKAR_INTERFACE_VERSION;
}

// The host's own operations, kept aside while the chart's record points at the wrappers.
StudyInterface hostOperations{};

// The leave hook runs from the destructor, after the host's result is ready, which lets call
// return it directly, void included. Copying is off so that each enter has one leave.
struct HostScope {
    HostScope() {
        if (callHooks.hostEnter != nullptr) {
            callHooks.hostEnter();
        }
    }
    ~HostScope() {
        if (callHooks.hostLeave != nullptr) {
            callHooks.hostLeave();
        }
    }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
};

template <typename F>
struct Wrapped;

// Takes the result and the remaining parameter types out of the field's own type, so call has
// exactly the signature of the pointer it replaces.
template <typename R, typename... A>
struct Wrapped<R (*)(StudyInterface*, A...)> {
    // Member is a template argument because a plain function pointer carries no state: each
    // operation gets a function of its own, even where two share a signature.
    template <auto Member>
    static R call(StudyInterface* sc, A... args) {
        HostScope scope;
        return (hostOperations.*Member)(sc, args...);
    }
};

#define VESKAR_WRAP(name) \
    sc.name = &Wrapped<decltype(sc.name)>::template call<&StudyInterface::name>

// The copy must come first, since the wrappers call through it. Wrapping a record that is already
// wrapped would make each wrapper call itself without end. There is one copy for the process, so
// it holds the operations of the latest rig.
void wrapHostOperations(StudyInterface& sc) {
    hostOperations = sc;
    VESKAR_WRAP(getInput);
    VESKAR_WRAP(setInputInt);
    VESKAR_WRAP(getOutputStyle);
    VESKAR_WRAP(outputValues);
    VESKAR_WRAP(persistentInt);
    VESKAR_WRAP(setPersistentInt);
    VESKAR_WRAP(persistentPointer);
    VESKAR_WRAP(setPersistentPointer);
    VESKAR_WRAP(addMessageLogLine);
    VESKAR_WRAP(raiseAlert);
    VESKAR_WRAP(getTradeAccountData);
    VESKAR_WRAP(getChartPosition);
    VESKAR_WRAP(convertToTimeZone);
    VESKAR_WRAP(addOrUpdateDrawing);
    VESKAR_WRAP(deleteDrawing);
    VESKAR_WRAP(dataFolderPath);
}

#undef VESKAR_WRAP

}  // namespace

Rig::Rig(StudyKind kind, const std::filesystem::path& dataFolder, int32_t watched) {
    host.recording = false;
    host.measurer = sim::fixedTextExtent;
    host.dataFolder = dataFolder.string();
    host.now = hostDateTimeFromUnix(UnixSeconds{kStartUnix});
    study_ = kind == StudyKind::Veskar ? &veskarEntry : &bareEntry;
    host.setLibrary(
        kind == StudyKind::Veskar
            ? sim::StudyLibrary::fromFunctions(veskarName, veskarVersion, veskarEntry)
            : sim::StudyLibrary::fromFunctions(bareStudyName, bareStudyVersion, bareEntry));
    // The pointer is kept while the loop below adds accounts, so accounts must be a container
    // whose elements stay put on insertion.
    account = &host.accounts["TR-55021"];
    *account = sim::AccountInfo{50000, -400, false, std::string("Evaluation 50K")};

    chart = &host.addChart();
    chart->tradeAccount = "TR-55021";
    chart->price = 4780;
    chart->position = ChartPosition{2, -400, 0, 0};
    chart->setInputDouble(kInputAccountSize, 50000);
    chart->setInputDouble(kInputDailyLossLimit, 1000);
    chart->setInputInt(kInputRulePreset,
                       static_cast<int32_t>(RulePreset::TrailingEndOfDayStopsAtStart));
    chart->setInputDouble(kInputDrawdownAmount, 2000);
    chart->setInputTime(kInputSessionReset, 17.0 / 24.0, 6);
    std::string list;
    for (int32_t i = 1; i <= watched; ++i) {
        const std::string name = "COPY-" + std::to_string(i);
        host.accounts[name] = sim::AccountInfo{50000, -400, false, std::nullopt};
        list += name + ";";
    }
    if (watched > 0) {
        chart->setInputText(kInputMoreAccounts, list);
    }
    wrapHostOperations(chart->sc());

    // The first call creates the state and records the settle pair, the second evaluates and
    // saves the first record; from then on the chart is in its steady state.
    hostCall();
    hostCall();
}

Rig::~Rig() {
    host.lastCall(*chart);
}

void Rig::call() {
    study_(&chart->sc());
}

void Rig::hostCall() {
    host.call(*chart);
}

// A direct call skips the host's preparation, so the record's own clock has to be set along with
// the host's.
void Rig::setClock(HostDateTime now) {
    host.now = now;
    chart->sc().currentDateTime = now;
}

// The balance goes 50000.25, 50000, 50000.25 and so on. The flip comes first, so even the first
// call differs from the constructor's 50000.
void Rig::gatedCall() {
    flip_ = !flip_;
    account->cashBalance = flip_ ? 50000.25 : 50000;
    call();
}

void Rig::steadyCall() {
    call();
}

// Open profit starts at -400, so the first call jumps to 10 and equity to 50010; later calls add
// 0.5 each. The clock counts microseconds: 5'000'000 is 5 s.
void Rig::savingCall() {
    account->openProfitLoss = account->openProfitLoss < 0 ? 10 : account->openProfitLoss + 0.5;
    setClock(host.now + 5'000'000);
    call();
}

void Rig::rollOverCall() {
    setClock(host.now + 86'400'000'000);
    call();
}

// The figures agree with each other: 50000 less a loss of 1120 is 48880, which is 120 past the
// daily limit of 1000 and 880 above the floor of 48000.
PanelModel twoRowPanelWithThreeNotes() {
    Evaluation e;
    e.rules[RuleId::DailyLoss].on = true;
    e.rules[RuleId::DailyLoss].limit = 1000;
    e.rules[RuleId::DailyLoss].used = 1120;
    e.rules[RuleId::DailyLoss].left = -120;
    e.rules[RuleId::DailyLoss].usedFraction = 1.12;
    e.rules[RuleId::DailyLoss].level = AlertLevel::BREACHED;
    e.rules[RuleId::Drawdown].on = true;
    e.rules[RuleId::Drawdown].limit = 2000;
    e.rules[RuleId::Drawdown].used = 1120;
    e.rules[RuleId::Drawdown].left = 880;
    e.rules[RuleId::Drawdown].usedFraction = 0.56;
    e.rules[RuleId::Drawdown].level = AlertLevel::OK;
    e.rules.drawdown.floor = 48000;
    e.equity = 48880;
    e.balance = 48880;
    e.openProfitLoss = 0;
    e.dailyBaseline = 50000;
    e.secondsToReset = 5580;
    e.notes = {"Session start estimated: enter it if you traded earlier today",
               "Account size taken from the balance",
               "Read-only: this study never closes positions"};
    RuleSettings s;
    s.dailyLossLimit = 1000;
    s.drawdownType = DrawdownType::TrailingEndOfDay;
    s.drawdownAmount = 2000;
    s.floorStopsAtAccountSize = true;
    return buildPanel(e, s, "TR-55021", "Evaluation 50K", false);
}

void CountingCanvas::fillRect(const PixelRect& rect, uint32_t colour) {
    ++operations;
    checksum += rect.left + rect.bottom + colour;
}

void CountingCanvas::fillCircle(int32_t centreX, int32_t centreY, int32_t radius, uint32_t colour) {
    ++operations;
    checksum += centreX + centreY + radius + colour;
}

void CountingCanvas::drawText(std::string_view text, int32_t x, int32_t y, TextStyle /*style*/,
                              uint32_t colour) {
    ++operations;
    checksum += static_cast<int64_t>(text.size()) + x + y + colour;
}

// Sizes come from the byte count in whole-number arithmetic: 20 bytes at size 10 measure 120 by
// 13.
void CountingCanvas::measureText(std::string_view text, TextStyle style, int32_t& width,
                                 int32_t& height) {
    ++operations;
    const int32_t size = fontSizeFor(textSize_, style.small);
    width = static_cast<int32_t>(text.size()) * size * 6 / 10;
    height = size * 4 / 3;
}

void paintOnce(CountingCanvas& canvas, const PanelModel& panel, const PanelStyle& style) {
    renderPanel(canvas, panel, style, PixelRect{0, 0, 800, 600}, PanelCorner::TopLeft);
}

}  // namespace korvel::veskar::bench
