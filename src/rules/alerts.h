// One alert per new level per rule and trade day.
#pragma once

#include <string>

namespace korvel::veskar {

struct Evaluation;
struct StoredValues;

// True when a rule that is on stands above the level already reported today.
bool hasNewLevel(const Evaluation& evaluation, const StoredValues& stored);
// An alert and a log line for each such rule, in the rules' order; the reported levels follow.
void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix);

}  // namespace korvel::veskar
