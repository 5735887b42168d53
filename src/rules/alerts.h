// One alert per new level per rule and trade day; the targets' two alerts.
#pragma once

#include <string>

namespace korvel::veskar {

struct Evaluation;
struct StoredValues;

// True when a rule that is on has something to tell that was not told yet: a level above the
// one already reported today, or a target reached or raised.
bool hasNewLevel(const Evaluation& evaluation, const StoredValues& stored);
// An alert and a log line for each such news, in the rules' order; the stored values record
// what was told.
void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix);

// The targets' figures that are on, as the panel's detail (", ") and the alert (" | ") show them.
void appendTargetParts(std::string& text, const Evaluation& evaluation, const char* separator);

}  // namespace korvel::veskar
