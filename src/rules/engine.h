// The rules engine: balance, baselines, peaks, roll-over, limits, alerts and save flags.
#pragma once

#include <string>

#include "format/log_line.h"
#include "rules/limits.h"

namespace korvel::veskar {

struct RuleSettings;
struct StoredValues;
struct AccountSnapshot;
struct SavedRecordSource;

Evaluation evaluateRules(const RuleSettings& settings, StoredValues& stored,
                         const AccountSnapshot& snapshot, const std::string& accountName,
                         const std::string& studyName, const SavedRecordSource* saved = nullptr);
// The same, written over an earlier evaluation: its lists and texts keep their storage, so an
// evaluation that gives the same notes as the last one allocates nothing. With `saved`, a
// roll-over joins a day another chart on the account started, and a level another chart
// reported today is not reported again (rules/account_day.h).
void evaluateRulesInto(Evaluation& result, const RuleSettings& settings, StoredValues& stored,
                       const AccountSnapshot& snapshot, const std::string& accountName,
                       const std::string& studyName, const SavedRecordSource* saved = nullptr);

}  // namespace korvel::veskar
