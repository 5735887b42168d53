// Output values for the newest bar and the two breach price lines.
#pragma once

#include <cstdint>

#include "account/account_snapshot.h"

struct StudyInterface;

namespace korvel::veskar {

struct Evaluation;

inline constexpr int32_t kDailyLineSlot = 2;
inline constexpr int32_t kFloorLineSlot = 3;

void writeOutputs(StudyInterface& sc, const Evaluation& evaluation);
void updateBreachLines(StudyInterface& sc, const Evaluation& evaluation,
                       const PositionReading& position);
// NaN when no line applies.
double breachPrice(double quantity, double price, double moneyPerPriceUnit, double moneyLeft);
void drawBreachLine(StudyInterface& sc, int32_t slot, double price, int32_t output,
                    const char* label);
void removeBreachLine(StudyInterface& sc, int32_t slot);

}  // namespace korvel::veskar
