// The rules engine: balance, baselines, peaks, roll-over, limits, alerts and save flags.
#pragma once

#include <string>

#include "format/log_line.h"
#include "rules/limits.h"

namespace korvel::veskar {

struct RuleSettings;
struct StoredValues;
struct AccountSnapshot;

Evaluation evaluateRules(const RuleSettings& settings, StoredValues& stored,
                         const AccountSnapshot& snapshot, const std::string& accountName,
                         const std::string& studyName);
// The same, written over an earlier evaluation: its lists and texts keep their storage, so an
// evaluation that gives the same notes as the last one allocates nothing.
void evaluateRulesInto(Evaluation& result, const RuleSettings& settings, StoredValues& stored,
                       const AccountSnapshot& snapshot, const std::string& accountName,
                       const std::string& studyName);

}  // namespace korvel::veskar
