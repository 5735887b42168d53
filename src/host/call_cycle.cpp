#include "host/call_cycle.h"

#include <string>
#include <utility>
#include <vector>

#include "account/account_snapshot.h"
#include "format/format.h"
#include "host/drawing_callback.h"
#include "host/instance_state.h"
#include "host/store_access.h"
#include "host/watched_accounts.h"
#include "panel/chart_outputs.h"
#include "panel/panel_model.h"
#include "panel/panel_style.h"
#include "platform/env.h"
#include "rules/account_day.h"
#include "rules/engine.h"
#include "rules/session_clock.h"
#include "settings/account_name.h"
#include "settings/host_door.h"
#include "settings/persistent_slots.h"
#include "settings/registration.h"
#include "settings/rule_settings.h"
#include "store/state_file.h"

namespace korvel::veskar {
namespace {

InstanceState* findState(HostDoor host) {
    if (host.persistentInt(kInstanceKeySlot) != static_cast<int32_t>(instanceKey())) {
        return nullptr;
    }
    return static_cast<InstanceState*>(host.persistentPointer(kStatePointerSlot));
}

void lastCall(HostDoor host, InstanceState* state) {
    if (state == nullptr) {
        return;
    }
    if (state->dirty) {
        saveStoredValues(storeAccessOf(host), *state);
    }
    saveWatchedAtLastCall(host, state->watchList);
    delete state;
    host.setPersistentPointer(kStatePointerSlot, nullptr);
}

InstanceState& createState(HostDoor host) {
    auto* state = new InstanceState();
    host.setPersistentPointer(kStatePointerSlot, state);
    host.setPersistentInt(kInstanceKeySlot, static_cast<int32_t>(instanceKey()));
    return *state;
}

void bindAccount(HostDoor host, InstanceState& state, const std::string& accountName) {
    if (state.storedLoaded && state.currentAccount == accountName) {
        return;
    }
    const StoreAccess access = storeAccessOf(host);
    if (state.storedLoaded && state.dirty) {
        saveStoredValues(access, state);
    }
    state.currentAccount = accountName;
    loadStoredValues(access, state);
    removeBreachLines(host);
}

// True when the pair is the same as in the previous call; records it either way.
bool settled(InstanceState& state, const AccountReadings& readings) {
    const AccountSnapshot& n = readings.snapshot;
    // An unusable closed-trade figure (infinite or beyond the bound) would count as 0 and move
    // a based ledger's balance and its peaks for good: the call waits, as it does for a NaN.
    if (!n.hasAccountBalance && n.hasClosedProfitLoss && !isUsableAmount(n.closedProfitLoss)) {
        state.settleValid = false;
        return false;
    }
    const double balance = n.hasAccountBalance ? n.accountBalance : n.closedProfitLoss;
    const double quantity = readings.position.hasPosition ? readings.position.quantity : 0.0;
    const bool same =
        state.settleValid && balance == state.settleBalance && quantity == state.settleQuantity;
    state.settleBalance = balance;
    state.settleQuantity = quantity;
    state.settleValid = true;
    return same;
}

// The one alert of a call tells of the most severe new level; on a tie the later event (the
// drawdown rule) is the one raised. The targets' alerts carry the level OK, so a new loss level
// always wins the call's alert; their lines still go to the log.
const AlertEvent* alertToRaise(const Evaluation& evaluation) {
    const AlertEvent* chosen = nullptr;
    for (const AlertEvent& event : evaluation.alerts) {
        if (chosen == nullptr || event.level >= chosen->level) {
            chosen = &event;
        }
    }
    return chosen;
}

// The host takes one alert a call: the most severe new level of every account watched (the
// chart's own first on a tie), told with how many other accounts reached one in the same call.
// Every line goes to the log.
void raiseAlertsAndLog(HostDoor host, const RuleSettings& settings, const Evaluation* own,
                       const WatchList& list) {
    const AlertEvent* alert = own != nullptr ? alertToRaise(*own) : nullptr;
    int32_t accounts = alert != nullptr ? 1 : 0;
    for (const std::unique_ptr<WatchedAccount>& watched : list.accounts) {
        const AlertEvent* event =
            watched->evaluatedNow ? alertToRaise(watched->evaluation) : nullptr;
        if (event != nullptr) {
            ++accounts;
            if (alert == nullptr || event->level > alert->level) {
                alert = event;
            }
        }
    }
    if (settings.alertsOn && alert != nullptr) {
        if (accounts > 1) {
            host.alert(settings.alertSound - 1,
                       alert->text + " (+" + std::to_string(accounts - 1) + " more)");
        } else {
            host.alert(settings.alertSound - 1, alert->text);
        }
    }
    if (!settings.logOn) {
        return;
    }
    if (own != nullptr) {
        for (const std::string& line : own->logLines) {
            host.log(line);
        }
    }
    for (const std::unique_ptr<WatchedAccount>& watched : list.accounts) {
        if (watched->evaluatedNow) {
            for (const std::string& line : watched->evaluation.logLines) {
                host.log(line);
            }
        }
    }
}

// One normal call, from its gate to what it publishes.
struct Call {
    HostDoor host;
    InstanceState& state;
    PanelStyle style;
    PanelCorner corner;
    RuleSettings settings;
    std::string accountName;

    void publishMessage(const std::string& accountText, const std::string& message,
                        bool isWarning) {
        storePanel(state, buildMessagePanel(accountText, message, isWarning), style, corner);
    }
};

// An account to watch and settings that make sense, or a message panel (and a log line for
// each new settings problem) instead.
bool passGate(Call& call) {
    if (call.accountName.empty()) {
        call.publishMessage("", kNoAccountMessage, true);
        return false;
    }
    // Its values could not be kept: the name is never cut, and the file holds it whole.
    if (call.accountName.size() > kMostAccountNameBytes) {
        call.publishMessage("", kLongAccountNameMessage, true);
        return false;
    }
    InstanceState& state = call.state;
    if (state.settingsValid && call.settings == state.validSettings) {
        call.settings.ruleKeysKnown = true;
        call.settings.ruleKeys = state.validKeys;
        return true;
    }
    const std::vector<std::string> problems = validateRuleSettings(call.settings);
    if (problems.empty()) {
        state.settingsValid = true;
        state.validSettings = call.settings;
        state.validKeys = ruleKeysOf(call.settings);
        call.settings.ruleKeysKnown = true;
        call.settings.ruleKeys = state.validKeys;
        return true;
    }
    state.settingsValid = false;
    call.publishMessage(call.accountName, problems.front(), true);
    if (problems.front() != call.state.lastProblem) {
        call.state.lastProblem = problems.front();
        call.host.log(logPrefix(kStudyName, call.accountName) + problems.front());
    }
    return false;
}

void bind(Call& call) {
    bindAccount(call.host, call.state, call.accountName);
    if (call.host.inputYes(kInputResetStored)) {
        resetStoredValuesOnRequest(call.host, call.state);
    }
}

// The session zone's clock as the host converts into it.
struct ZoneOfHost {
    HostDoor host;
    int32_t zone;
};

SessionSeconds readZoneClock(void* context, UnixSeconds moment) {
    const auto* of = static_cast<const ZoneOfHost*>(context);
    return zoneClockAt(of->host, of->zone, moment);
}

// The engine counts the time to the next reset on the session zone's wall clock, which skips
// or repeats an hour on the days daylight saving time starts or ends: the host's clock counts
// the time left. The moment the next trade day begins is asked of the host once per day.
void countResetOnHostClock(Call& call, const AccountSnapshot& snapshot, Evaluation& evaluation) {
    ResetMoment& next = call.state.nextReset;
    const SessionSeconds wall =
        tradeDayStart(evaluation.tradeDateDay + 1, call.settings.sessionReset);
    const UnixSeconds now = snapshot.hostNow;
    if (!next.known || next.wall != wall || next.zone != snapshot.sessionZone || now < next.from ||
        now >= next.at) {
        ZoneOfHost of{call.host, snapshot.sessionZone};
        const ZoneClock clock{&readZoneClock, &of};
        next = ResetMoment{true, wall, snapshot.sessionZone, now,
                           firstMomentReading(wall, now, snapshot.now, clock)};
    }
    evaluation.secondsToReset = next.at.value - now.value;
}

enum class Outcome {
    Evaluated,
    Message,  // a message panel instead of the rows
    Gated,    // the figures have not settled: nothing more this call
};

// Evaluates the rules once the account's figures have settled.
Outcome evaluate(Call& call, const AccountReadings& readings) {
    InstanceState& state = call.state;
    if (readings.outcome == AccountOutcome::Waiting) {
        call.publishMessage(call.accountName, kWaitingMessage, false);
        return Outcome::Message;
    }
    if (readings.outcome == AccountOutcome::NoBalance) {
        call.publishMessage(call.accountName, kNoBalanceMessage, true);
        return Outcome::Message;
    }
    if (!settled(state, readings)) {
        return Outcome::Gated;
    }
    readTelling(call.host, call.settings);
    // Written over the last call's evaluation, whose buffers it reuses.
    Evaluation& evaluation = state.evaluation;
    SavedRecordOfAccount savedOf{call.host, &state.currentAccount};
    const SavedRecordSource saved = savedOf.source();
    evaluateRulesInto(evaluation, call.settings, state.stored, readings.snapshot, call.accountName,
                      kStudyName, &saved);
    countResetOnHostClock(call, readings.snapshot, evaluation);
    return Outcome::Evaluated;
}

// The further accounts, looked at in every call that is not gated: also while the chart's own
// account shows a message.
void watchFurtherAccounts(Call& call, Outcome outcome, const AccountReadings& readings) {
    WatchList& list = call.state.watchList;
    if (outcome != Outcome::Gated || !list.read) {
        followWatchList(call.host, list, call.accountName);  // a gated call keeps the list it has
    }
    if (list.accounts.empty()) {
        return;
    }
    CallMoment moment;
    if (outcome == Outcome::Evaluated) {
        moment = CallMoment{readings.snapshot.now, readings.snapshot.sessionZone,
                            readings.snapshot.hostNow};
    } else {
        readTelling(call.host, call.settings);
        moment = CallMoment{nowInZone(call.host, call.settings.sessionZone),
                            call.settings.sessionZone, hostClockNow(call.host)};
    }
    watchAccounts(call.host, list, call.settings, moment);
    if (outcome != Outcome::Evaluated) {
        raiseAlertsAndLog(call.host, call.settings, nullptr, list);
    }
    saveWatchedWhenDue(call.host, list, static_cast<double>(moment.now.value));
}

void publish(Call& call, const AccountReadings& readings) {
    InstanceState& state = call.state;
    const Evaluation& evaluation = state.evaluation;
    writeOutputs(call.host, evaluation);
    updateBreachLines(call.host, evaluation, readings.position);
    // Built over the published panel, reusing its text buffers, and only when something it
    // shows has changed.
    refreshPanel(state.panel, state.panelSource, evaluation, call.settings, call.accountName,
                 readings.accountLabel, readings.simulated);
    state.panelStyle = call.style;
    state.panelCorner = call.corner;
    state.panelReady = true;
}

}  // namespace

void runStudy(StudyInterface& sc) {
    const HostDoor host{sc};
    if (sc.registrationRequested != 0) {
        registerStudy(host);
        return;
    }
    InstanceState* found = findState(host);
    if (sc.lastCall != 0) {
        lastCall(host, found);
        return;
    }
    InstanceState& state = found != nullptr ? *found : createState(host);
    host.setDrawingCallback(&drawingCallback);
    Call call{host,
              state,
              makePanelStyle(host),
              static_cast<PanelCorner>(host.inputInt(kInputPanelPosition)),
              readRuleSettings(host),
              resolveAccountName(host)};
    Outcome outcome = Outcome::Message;
    AccountReadings readings;
    if (passGate(call)) {
        bind(call);
        readings = gatherAccount(host, call.accountName, call.settings, state.loggedEquitySource);
        outcome = evaluate(call, readings);
    }
    if (outcome == Outcome::Gated) {
        // Without further accounts a gated call reads nothing more; with them, their balances
        // are looked at as in every call, so that each settles on its own. The chart's first
        // call reads the list, so that its accounts settle beside the chart's own.
        if (!state.watchList.read || !state.watchList.accounts.empty()) {
            watchFurtherAccounts(call, outcome, readings);
            showWatchList(state.panel, state.watchList);
        }
        return;
    }
    watchFurtherAccounts(call, outcome, readings);
    if (outcome == Outcome::Evaluated) {
        raiseAlertsAndLog(call.host, call.settings, &state.evaluation, state.watchList);
        state.lastProblem.clear();
        saveWhenDue(call.host, state, state.lastSaveAttempt, state.evaluation.changed,
                    state.evaluation.saveNow, static_cast<double>(readings.snapshot.now.value));
        publish(call, readings);
    }
    if (!state.watchList.accounts.empty() || !state.panel.accounts.empty() ||
        !state.panel.accountsNote.empty()) {
        showWatchList(state.panel, state.watchList);
    }
}

}  // namespace korvel::veskar
