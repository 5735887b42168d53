#include "panel/chart_outputs.h"

#include <cmath>
#include <limits>

#include "interface/study_interface.h"
#include "rules/limits.h"

namespace korvel::veskar {

namespace {

constexpr int32_t kShowBreachLinesInput = 25;
constexpr int32_t kDailyLeftOutput = 0;
constexpr int32_t kDrawdownLeftOutput = 1;
constexpr int32_t kFloorOutput = 2;
constexpr int32_t kDailyLineOutput = 3;
constexpr int32_t kFloorLineOutput = 4;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values are stored as the host shows them, in single precision; out-of-range values
// become infinities instead of undefined conversions.
double toSingle(double value) {
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return value > 0 ? std::numeric_limits<double>::infinity()
                         : -std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(static_cast<float>(value));
}

void writeNewest(StudyInterface& sc, int32_t output, int32_t bar, double value) {
    double* values = sc.outputValues(&sc, output);
    if (values != nullptr) {
        values[bar] = toSingle(value);
    }
}

int32_t slotValue(StudyInterface& sc, int32_t slot) {
    const int32_t* value = sc.persistentInt(&sc, slot);
    return value != nullptr ? *value : 0;
}

bool showBreachLines(StudyInterface& sc) {
    InputValue value{};
    sc.getInput(&sc, kShowBreachLinesInput, &value);
    return value.intValue != 0;
}

}  // namespace

void writeOutputs(StudyInterface& sc, const Evaluation& evaluation) {
    const int32_t last = sc.barCount - 1;
    if (last < 0 || evaluation.needsInput) {
        return;
    }
    writeNewest(sc, kDailyLeftOutput, last, evaluation.dailyOn ? evaluation.dailyLeft : 0);
    writeNewest(sc, kDrawdownLeftOutput, last, evaluation.drawdownOn ? evaluation.drawdownLeft : 0);
    writeNewest(sc, kFloorOutput, last, evaluation.drawdownOn ? evaluation.floor : 0);
}

void updateBreachLines(StudyInterface& sc, const Evaluation& evaluation,
                       const PositionReading& position) {
    const int32_t last = sc.barCount - 1;
    const bool draw = showBreachLines(sc) && position.hasPosition && position.quantity != 0 &&
                      last >= 0 && sc.priceIncrement > 0 && sc.incrementValue > 0 &&
                      !evaluation.needsInput;
    if (!draw) {
        removeBreachLine(sc, kDailyLineSlot);
        removeBreachLine(sc, kFloorLineSlot);
        return;
    }
    const double moneyPerPriceUnit = sc.incrementValue / sc.priceIncrement;
    const double price = sc.barPrices != nullptr ? sc.barPrices[last] : kNaN;
    const double dailyPrice =
        evaluation.dailyOn
            ? breachPrice(position.quantity, price, moneyPerPriceUnit, evaluation.dailyLeft)
            : kNaN;
    const double floorPrice =
        evaluation.drawdownOn
            ? breachPrice(position.quantity, price, moneyPerPriceUnit, evaluation.drawdownLeft)
            : kNaN;
    drawBreachLine(sc, kDailyLineSlot, dailyPrice, kDailyLineOutput, "Daily limit");
    drawBreachLine(sc, kFloorLineSlot, floorPrice, kFloorLineOutput, "Drawdown floor");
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

void drawBreachLine(StudyInterface& sc, int32_t slot, double price, int32_t output,
                    const char* label) {
    if (!std::isfinite(price) || price <= 0) {
        removeBreachLine(sc, slot);
        return;
    }
    const int32_t existing = slotValue(sc, slot);
    OutputStyle style{};
    sc.getOutputStyle(&sc, output, &style);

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
    if (sc.addOrUpdateDrawing(&sc, &request) > 0) {
        sc.setPersistentInt(&sc, slot, request.lineNumber);
    }
}

void removeBreachLine(StudyInterface& sc, int32_t slot) {
    const int32_t lineNumber = slotValue(sc, slot);
    if (lineNumber == 0) {
        return;
    }
    sc.deleteDrawing(&sc, sc.chartNumber, 0, lineNumber);
    sc.setPersistentInt(&sc, slot, 0);
}

}  // namespace korvel::veskar
