/*
 * Looks up a chart's rule inputs by label and reduces them to the daily limit, one drawdown rule
 * name and a targets flag; an input the chart lacks leaves its field at the default.
 */
#include "play/rule_inputs.h"

#include <algorithm>
#include <vector>

#include "scenario/study_lists.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

// Item n of a list input's items.
std::string listItem(const InputSlot& slot, int32_t n) {
    const std::vector<std::string> items = listItems(slot.listItems);
    // A negative index counts as 0 and one past the end gives an empty text: with three items, -1
    // gives the first and 3 gives none.
    const auto i = static_cast<size_t>(std::max(n, 0));
    return i < items.size() ? items[i] : "";
}

}  // namespace

RuleInputs ruleInputsOf(const Chart& chart) {
    RuleInputs r;
    auto slot = [&chart](Input input) -> const InputSlot* {
        // A negative index means the chart has no input of that label, so it must not reach
        // chart.input.
        const int32_t index = chart.inputByLabel(kInputLabels[input]);
        return index < 0 ? nullptr : &chart.input(index);
    };
    if (const InputSlot* in = slot(kInputDailyLossLimit)) {
        r.dailyLimit = in->value.doubleValue;
    }
    // The targets are on when any of their three inputs is.
    if (const InputSlot* in = slot(kInputProfitTarget)) {
        r.targetsOn = r.targetsOn || in->value.doubleValue > 0;
    }
    if (const InputSlot* in = slot(kInputMinimumTradingDays)) {
        r.targetsOn = r.targetsOn || in->value.intValue > 0;
    }
    if (const InputSlot* in = slot(kInputBestDayPercent)) {
        r.targetsOn = r.targetsOn || in->value.floatValue > 0;
    }
    const InputSlot* preset = slot(kInputRulePreset);
    const InputSlot* type = slot(kInputDrawdownType);
    // A non-zero preset wins over the drawdown type: preset 2 gives the third item of its own
    // list, whatever the type says. The type counts only when the preset is 0 or absent.
    if (preset != nullptr && preset->value.intValue != 0) {
        r.drawdownRule = listItem(*preset, preset->value.intValue);
    } else if (type != nullptr) {
        r.drawdownRule = listItem(*type, type->value.intValue);
    }
    return r;
}

}  // namespace korvel::veskar::sim
