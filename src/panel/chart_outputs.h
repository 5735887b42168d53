// Output values for the newest bar and a breach price line per rule.
#pragma once

#include <cstdint>

#include "account/account_snapshot.h"

struct StudyInterface;

namespace korvel::veskar {

struct Evaluation;

void writeOutputs(StudyInterface& sc, const Evaluation& evaluation);
void updateBreachLines(StudyInterface& sc, const Evaluation& evaluation,
                       const PositionReading& position);
// NaN when no line applies.
double breachPrice(double quantity, double price, double moneyPerPriceUnit, double moneyLeft);
void drawBreachLine(StudyInterface& sc, int32_t slot, double price, int32_t output,
                    const char* label);
void removeBreachLine(StudyInterface& sc, int32_t slot);
// Every rule's line, as when the account changes.
void removeBreachLines(StudyInterface& sc);

}  // namespace korvel::veskar
