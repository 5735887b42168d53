// Output values for the newest bar and a breach price line per rule.
#pragma once

#include <cstdint>

#include "account/account_snapshot.h"
#include "interface/vocabulary.h"
#include "settings/host_door.h"

namespace korvel::veskar {

struct Evaluation;

void writeOutputs(HostDoor host, const Evaluation& evaluation);
void updateBreachLines(HostDoor host, const Evaluation& evaluation,
                       const PositionReading& position);
// NaN when no line applies.
double breachPrice(double quantity, double price, double moneyPerPriceUnit, double moneyLeft);
void drawBreachLine(HostDoor host, int32_t slot, double price, Output output, const char* label);
void removeBreachLine(HostDoor host, int32_t slot);
// Every rule's line, as when the account changes.
void removeBreachLines(HostDoor host);

}  // namespace korvel::veskar
