// The inputs of a chart that a run's review reads, by the labels the study registers them under.
#pragma once

#include <string>

#include "host/host.h"

namespace korvel::veskar::sim {

// The rule inputs as the chart holds them: the inputs stay as set for the whole run.
struct RuleInputs {
    double dailyLimit = 0;     // 0: the daily rule is off
    std::string drawdownRule;  // the preset's name, or the drawdown type's under Custom
    bool targetsOn = false;    // a profit target, a minimum of trading days or a best-day share
};

RuleInputs ruleInputsOf(const Chart& chart);

}  // namespace korvel::veskar::sim
