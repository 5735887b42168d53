// One alert per new level per rule and trade day.
#pragma once

#include <string>

namespace korvel::veskar {

struct Evaluation;
struct StoredValues;

void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix);

}  // namespace korvel::veskar
