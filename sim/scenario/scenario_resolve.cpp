#include "scenario/scenario_resolve.h"

#include <algorithm>
#include <set>

#include "host/date_time.h"
#include "host/host.h"
#include "scenario/input_resolve.h"
#include "text/scenario_error.h"

namespace korvel::veskar::sim {

namespace {

void resolveAll(std::vector<InputSetting>& inputs, const Chart& registered) {
    for (InputSetting& setting : inputs) {
        setting.resolved =
            resolveInput(registered, setting.key, setting.value, {setting.file, setting.path});
    }
}

// Where a field of a step sits: a member of a JSON step or a column of a CSV row.
std::string fieldPath(const Step& step, const std::string& field) {
    return step.path + (step.fromTable ? ", column " + field : "." + field);
}

// Every account the scenario gives a chart or lists: a step may only change those.
std::set<std::string> knownAccounts(const Scenario& scenario) {
    std::set<std::string> names;
    for (const auto& entry : scenario.accounts) {
        names.insert(entry.first);
    }
    auto add = [&](const ChartPatch& patch) {
        if (patch.tradeAccount && *patch.tradeAccount) {
            names.insert(**patch.tradeAccount);
        }
        for (const InputSetting& input : patch.inputs) {
            if (input.resolved.setter == InputSetter::Text && input.resolved.text) {
                names.insert(*input.resolved.text);
            }
        }
    };
    for (const InputSetting& input : scenario.inputs) {
        if (input.resolved.setter == InputSetter::Text && input.resolved.text) {
            names.insert(*input.resolved.text);
        }
    }
    for (const ChartPatch& chart : scenario.charts) {
        add(chart);
    }
    for (const Step& step : scenario.steps) {
        add(step.chartPatch);
    }
    return names;
}

// An input the trades block sets itself, by its registered label; nothing when the study
// registers no input of that label.
std::optional<InputSetting> blockInput(const Scenario& scenario, const Chart& registered,
                                       const char* label, nlohmann::json value,
                                       const std::string& path) {
    if (registered.inputByLabel(label) < 0) {
        return std::nullopt;
    }
    InputSetting setting;
    setting.key = label;
    setting.value = std::move(value);
    setting.file = scenario.fileName;
    setting.path = path;
    return setting;
}

// The inputs a trades block gives its charts. Its start balance is the first trade day's: the
// study is given it as the day's entered start balance (not an estimate), unless the scenario
// sets that input itself; each copied account is given its own. The overview (chart 0) watches
// the copied accounts through input 33, which the other charts, each on its own account, leave
// empty.
void resolveTradesInputs(Scenario& scenario, const Chart& registered) {
    const TradesSetup& trades = *scenario.trades;
    const auto setByScenario = [&](const char* label) -> const InputSetting* {
        const int32_t index = registered.inputByLabel(label);
        for (const InputSetting& s : scenario.inputs) {
            if (index >= 0 && s.resolved.index == index) {
                return &s;
            }
        }
        return nullptr;
    };
    if (!trades.copies.empty()) {
        for (const char* label : {kMoreAccountsLabel, kTradeAccountInputLabel}) {
            if (const InputSetting* s = setByScenario(label)) {
                JsonPlace(s->file, s->path,
                          "input " + std::to_string(s->resolved.index) + " \"" + label + "\"")
                    .fail(
                        "no such input beside trades.accounts, which plays each account on a "
                        "chart of its own with that trade account and has the overview, chart "
                        "0, watch them all");
            }
        }
    }
    const std::vector<CopiedAccount> accounts = playedAccounts(trades);
    if (setByScenario(kSessionStartBalanceLabel) == nullptr) {
        for (size_t chart = 0; chart < accounts.size(); ++chart) {
            std::optional<InputSetting> start = blockInput(
                scenario, registered, kSessionStartBalanceLabel, accounts[chart].startBalance,
                chart == 0 ? "trades.startBalance"
                           : JsonPlace("", "trades.accounts").index(chart - 1).path);
            if (!start) {
                break;
            }
            start->resolved =
                resolveInput(registered, start->key, start->value, {start->file, start->path});
            // Alone, the block's own account gives every chart its start balance, as before.
            if (accounts.size() == 1) {
                scenario.inputs.push_back(std::move(*start));
            } else {
                scenario.charts[chart].inputs.push_back(std::move(*start));
            }
        }
    }
    if (!trades.copies.empty()) {
        std::string names;
        for (const CopiedAccount& copy : trades.copies) {
            names += (names.empty() ? "" : std::string(1, kMoreAccountsSeparator)) + copy.name;
        }
        if (std::optional<InputSetting> watched =
                blockInput(scenario, registered, kMoreAccountsLabel, names, "trades.accounts")) {
            scenario.charts[0].inputs.push_back(std::move(*watched));
        }
    }
}

// What the steps so far have left: the accounts a step may change, each chart's trade account
// and the host's clock.
struct StepsFollowed {
    std::set<std::string> accountNames;
    std::vector<std::optional<std::string>> accounts;  // by chart
    HostDateTime clock = 0;
};

// A CSV table: its rows set no trade account, so the earliest row that writes the account of a
// chart without one fails; and its clock starts where the steps before left it.
void checkTableStep(const Step& step, StepsFollowed& followed) {
    const std::vector<std::optional<std::string>>& accounts = followed.accounts;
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
        throw ScenarioError(
            step.file, first->path + ", column " + first->column,
            "expected a chart with a trade account (chart " + std::to_string(chart) + " has none)");
    }
    HostDateTime& clock = followed.clock;
    if (step.csvFirstAt && *step.csvFirstAt < clock + step.csvAdvanceBefore) {
        throw ScenarioError(step.file, step.csvFirstAtPath,
                            "expected a time from " +
                                formatIsoDateTime(clock + step.csvAdvanceBefore) +
                                " on, where the steps before left the clock (time only "
                                "goes forward)");
    }
    if (step.csvEndClock) {
        clock = *step.csvEndClock;
    } else if (!advanceClock(clock, step.csvAdvanceAfter, 1)) {
        throw ScenarioError(step.file, "", std::string("expected ") + kClockLimitExpected);
    }
}

// A step of calls: its time, its accounts, and the charts' trade accounts it sets or needs.
void checkCallsStep(const Step& step, StepsFollowed& followed) {
    HostDateTime& clock = followed.clock;
    if (step.at && *step.at < clock) {
        throw ScenarioError(step.file, fieldPath(step, "at"),
                            "expected a time from " + formatIsoDateTime(clock) +
                                " on, where the steps before left the clock (time only "
                                "goes forward)");
    }
    clock = step.at ? *step.at : clock;
    if (!advanceClock(clock, step.advanceMicros, step.calls)) {
        throw ScenarioError(step.file, fieldPath(step, "advance"),
                            std::string("expected ") + kClockLimitExpected);
    }
    for (const auto& [name, patch] : step.accounts) {
        if (followed.accountNames.count(name) == 0) {
            throw ScenarioError(
                step.file, JsonPlace{step.file, step.path}.member("accounts").member(name).path,
                "expected an account that a chart trades or \"accounts\" "
                "lists; no chart or \"accounts\" entry has \"" +
                    name + "\"");
        }
    }
    std::vector<std::optional<std::string>>& accounts = followed.accounts;
    for (size_t i = 0; i < accounts.size(); ++i) {
        if (step.chart && static_cast<size_t>(*step.chart) != i) {
            continue;
        }
        if (step.chartPatch.tradeAccount) {
            accounts[i] = *step.chartPatch.tradeAccount;
        }
        if ((step.chartAccountCash || step.chartAccountOpen) &&
            (!accounts[i] || accounts[i]->empty())) {
            throw ScenarioError(
                step.file,
                step.path + ", column " +
                    (step.chartAccountCash ? "cashBalance" : "openProfitLoss"),
                "expected a chart with a trade account (chart " + std::to_string(i) + " has none)");
        }
    }
}

}  // namespace

void resolveScenario(Scenario& scenario, const Chart& registered) {
    resolveAll(scenario.inputs, registered);
    if (scenario.trades) {
        resolveTradesInputs(scenario, registered);
    }
    for (ChartPatch& chart : scenario.charts) {
        resolveAll(chart.inputs, registered);
    }
    for (Step& step : scenario.steps) {
        resolveAll(step.chartPatch.inputs, registered);
    }
    // Follow the charts' trade accounts through the steps for the CSV account columns, and the
    // host's clock, which only goes forward.
    StepsFollowed followed{knownAccounts(scenario), {}, 0};
    for (const ChartPatch& chart : scenario.charts) {
        followed.accounts.push_back(chart.tradeAccount ? *chart.tradeAccount : std::nullopt);
    }
    for (const Step& step : scenario.steps) {
        if (step.kind == StepKind::Csv) {
            checkTableStep(step, followed);
        } else if (step.kind == StepKind::Calls) {
            checkCallsStep(step, followed);
        }
    }
}

}  // namespace korvel::veskar::sim
