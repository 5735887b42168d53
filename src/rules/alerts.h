// One alert per new level per rule and trade day; the targets' two alerts.
#pragma once

#include <string>

namespace korvel::veskar {

struct Evaluation;
struct RuleSettings;
struct StoredValues;

// How a chart tells: with an alert, with a Message Log line, both or neither.
struct Telling {
    bool alerts = false;
    bool lines = false;
};
Telling tellingOf(const RuleSettings& settings);

// True when a rule that is on has something to tell that this chart would tell and was not told
// yet: a level above the one already alerted (or written) today, or a target reached or raised.
bool hasNewLevel(const Evaluation& evaluation, const StoredValues& stored, Telling telling);
// An alert and a log line for each such news, in the rules' order, each only where it was not
// told yet; the stored values record what was told. A chart that tells neither marks nothing.
void reportNewLevels(Evaluation& evaluation, StoredValues& stored, const std::string& prefix,
                     Telling telling);

// The targets' figures that are on, as the panel's detail (", ") and the alert (" | ") show them.
void appendTargetParts(std::string& text, const Evaluation& evaluation, const char* separator);

}  // namespace korvel::veskar
