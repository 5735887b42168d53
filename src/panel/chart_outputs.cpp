#include "panel/chart_outputs.h"

#include <cmath>
#include <limits>
#include <utility>

#include "interface/study_interface.h"
#include "rules/limits.h"
#include "settings/host_door.h"
#include "settings/persistent_slots.h"
#include "settings/registration.h"
#include "settings/rule_record.h"

namespace korvel::veskar {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The values a rule writes in its outputs (RuleRecord::outputs), in their order.
using OutputValues = void (*)(const Evaluation& evaluation, double* values);

// A loss rule's money left, and its level (-1 while it is off).
void writeLossValues(const RuleResult& rule, double* values) {
    values[0] = rule.on ? rule.left : 0;
    values[1] = rule.on ? static_cast<double>(static_cast<int32_t>(rule.level)) : -1;
}

void dailyLossValues(const Evaluation& evaluation, double* values) {
    writeLossValues(evaluation.rules.dailyLoss, values);
}

void drawdownValues(const Evaluation& evaluation, double* values) {
    const DrawdownResult& drawdown = evaluation.rules.drawdown;
    writeLossValues(drawdown, values);
    values[2] = drawdown.on ? drawdown.floor : 0;
}

// The targets' figures, all 0 while the targets are off.
void targetValues(const Evaluation& evaluation, double* values) {
    const TargetResult& t = evaluation.rules.target;
    values[0] = t.on && t.reached ? 1 : 0;
    values[1] = t.on ? t.target : 0;
    values[2] = t.on ? t.tradingDays : 0;
    values[3] = t.on ? t.bestDay : 0;
}

constexpr PerRule<OutputValues> kRuleOutputValues = perRule<OutputValues>({
    {RuleId::DailyLoss, &dailyLossValues},
    {RuleId::Drawdown, &drawdownValues},
    {RuleId::Target, &targetValues},
});

// Values are stored as the host shows them, in single precision; out-of-range values
// become infinities instead of undefined conversions.
double toSingle(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return value > 0 ? std::numeric_limits<double>::infinity()
                         : -std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(static_cast<float>(value));
}

void writeNewest(HostDoor host, Output output, int32_t bar, double value) {
    double* values = host.outputValues(output);
    if (values != nullptr) {
        values[bar] = toSingle(value);
    }
}

}  // namespace

void writeOutputs(HostDoor host, const Evaluation& evaluation) {
    const int32_t last = host.record().barCount - 1;
    if (last < 0 || evaluation.needsInput) {
        return;
    }
    // Unrolled at compile time: a handful of outputs, at every evaluated call.
    forEachRule([&]<RuleId Rule>() {
        constexpr RuleOutputs kOutputs = ruleRecord(Rule).outputs;
        double values[kMostRuleOutputs];
        kRuleOutputValues[Rule](evaluation, values);
        [&]<size_t... I>(std::index_sequence<I...>) {
            (writeNewest(host, kOutputs.numbers[I], last, values[I]), ...);
        }
        (std::make_index_sequence<kOutputs.count>{});
    });
}

void removeBreachLines(HostDoor host) {
    forEachRule([&]<RuleId Rule>() {
        if constexpr (ruleRecord(Rule).line.label != nullptr) {
            removeBreachLine(host, ruleRecord(Rule).line.slot);
        }
    });
}

void updateBreachLines(HostDoor host, const Evaluation& evaluation,
                       const PositionReading& position) {
    const StudyInterface& sc = host.record();
    const int32_t last = sc.barCount - 1;
    const bool draw = host.inputYes(kInputShowBreachLines) && position.hasPosition &&
                      position.quantity != 0 && last >= 0 && sc.priceIncrement > 0 &&
                      sc.incrementValue > 0 && !evaluation.needsInput;
    if (!draw) {
        removeBreachLines(host);
        return;
    }
    const double moneyPerPriceUnit = sc.incrementValue / sc.priceIncrement;
    const double price = sc.barPrices != nullptr ? sc.barPrices[last] : kNaN;
    // Unrolled at compile time: a handful of rules, at every evaluated call.
    forEachRule([&]<RuleId Rule>() {
        constexpr RuleLine kLine = ruleRecord(Rule).line;
        if constexpr (kLine.label != nullptr) {
            const RuleResult& result = evaluation.rules[Rule];
            const double linePrice =
                result.on ? breachPrice(position.quantity, price, moneyPerPriceUnit, result.left)
                          : kNaN;
            drawBreachLine(host, kLine.slot, linePrice, kLine.style, kLine.label);
        }
    });
}

double breachPrice(double quantity, double price, double moneyPerPriceUnit, double moneyLeft) {
    if (!std::isfinite(quantity) || !std::isfinite(price) || !std::isfinite(moneyPerPriceUnit) ||
        !std::isfinite(moneyLeft)) {
        return kNaN;
    }
    // Nothing left to lose (or no position) has no price to mark.
    if (std::fabs(quantity) < 1e-9 || moneyPerPriceUnit <= 0 || moneyLeft <= 1e-9) {
        return kNaN;
    }
    const double distance = moneyLeft / (std::fabs(quantity) * moneyPerPriceUnit);
    return quantity > 0 ? price - distance : price + distance;
}

void drawBreachLine(HostDoor host, int32_t slot, double price, Output output, const char* label) {
    if (!std::isfinite(price) || price <= 0) {
        removeBreachLine(host, slot);
        return;
    }
    const int32_t existing = host.persistentInt(slot);
    const OutputStyle style = host.outputStyle(output);
    const StudyInterface& sc = host.record();

    DrawingRequest request = veskarDefaultDrawingRequest();
    request.interfaceVersion = VESKAR_INTERFACE_VERSION;
    request.requestCode = 3;
    request.drawingType = 3;
    request.chartNumber = sc.chartNumber;
    request.region = sc.graphRegion;
    request.lineNumber = existing != 0 ? existing : -1;
    request.price = toSingle(price);
    request.colour = style.colour;
    request.lineWidth = style.lineWidth;
    request.label = label;
    request.showPrice = 1;
    request.extendRight = 1;
    // A refused drawing keeps the old number; the next evaluated call tries again.
    if (host.addOrUpdateDrawing(request)) {
        host.setPersistentInt(slot, request.lineNumber);
    }
}

void removeBreachLine(HostDoor host, int32_t slot) {
    const int32_t lineNumber = host.persistentInt(slot);
    if (lineNumber == 0) {
        return;
    }
    host.deleteDrawing(lineNumber);
    host.setPersistentInt(slot, 0);
}

}  // namespace korvel::veskar
