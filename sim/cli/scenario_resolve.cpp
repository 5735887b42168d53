/*
 * Checks each input value of a scenario against one registered chart, then walks the steps in play
 * order while keeping the trade account that each chart has at that point. The starting accounts
 * come from the chart patches, and a calls step can replace them before its own columns are
 * checked. The first step that needs account figures from a chart without an account ends the walk
 * with a ScenarioError.
 */
#include <map>

#include "cli/input_resolve.h"
#include "cli/scenario_error.h"
#include "host/host.h"

namespace korvel::veskar::sim {

namespace {

void resolveAll(std::vector<InputSetting>& inputs, const Chart& registered) {
    for (InputSetting& setting : inputs) {
        setting.resolved =
            resolveInput(registered, setting.key, setting.value, {setting.file, setting.path});
    }
}

}  // namespace

void resolveScenario(Scenario& scenario, const Chart& registered) {
    resolveAll(scenario.inputs, registered);
    for (ChartPatch& chart : scenario.charts) {
        resolveAll(chart.inputs, registered);
    }
    // Follow the charts' trade accounts through the steps for the CSV account columns.
    std::vector<std::optional<std::string>> accounts;
    // The account is an optional inside an optional: an absent outer value means the patch says
    // nothing, an absent inner one means no account. Both start the chart without one.
    for (const ChartPatch& chart : scenario.charts) {
        accounts.push_back(chart.tradeAccount ? *chart.tradeAccount : std::nullopt);
    }
    for (Step& step : scenario.steps) {
        resolveAll(step.chartPatch.inputs, registered);
        if (step.kind == StepKind::Csv) {
            // The rows set no trade account: the earliest row on a chart without one fails.
            const CsvAccountUse* first = nullptr;
            size_t chart = 0;
            for (size_t i = 0; i < accounts.size() && i < step.csvAccountUse.size(); ++i) {
                const auto& use = step.csvAccountUse[i];
                if (use && (!accounts[i] || accounts[i]->empty()) &&
                    (first == nullptr || use->line < first->line)) {
                    first = &*use;
                    chart = i;
                }
            }
            if (first != nullptr) {
                throw ScenarioError(step.file, first->path + ", column " + first->column,
                                    "expected a chart with a trade account (chart " +
                                        std::to_string(chart) + " has none)");
            }
            continue;
        }
        if (step.kind != StepKind::Calls) {
            continue;
        }
        for (size_t i = 0; i < accounts.size(); ++i) {
            // A step that names no chart applies to all of them.
            if (step.chart && static_cast<size_t>(*step.chart) != i) {
                continue;
            }
            // Must come before the check below, so that a step may set an account and use its
            // figures at once, and one that clears the account fails.
            if (step.chartPatch.tradeAccount) {
                accounts[i] = *step.chartPatch.tradeAccount;
            }
            if ((step.chartAccountCash || step.chartAccountOpen) &&
                (!accounts[i] || accounts[i]->empty())) {
                throw ScenarioError(step.file,
                                    step.path + ", column " +
                                        (step.chartAccountCash ? "cashBalance" : "openProfitLoss"),
                                    "expected a chart with a trade account (chart " +
                                        std::to_string(i) + " has none)");
            }
        }
    }
}

}  // namespace korvel::veskar::sim
