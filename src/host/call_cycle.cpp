#include "host/call_cycle.h"

#include <string>
#include <vector>

#include "account/account_snapshot.h"
#include "format/format.h"
#include "host/drawing_callback.h"
#include "host/instance_state.h"
#include "panel/chart_outputs.h"
#include "panel/panel_model.h"
#include "panel/panel_style.h"
#include "platform/env.h"
#include "rules/account_day.h"
#include "rules/engine.h"
#include "settings/input_access.h"
#include "settings/persistent_slots.h"
#include "settings/registration.h"
#include "settings/rule_settings.h"
#include "store/saved_record.h"
#include "store/state_file.h"

namespace korvel::veskar {
namespace {

InstanceState* findState(StudyInterface& sc) {
    if (*sc.persistentInt(&sc, kInstanceKeySlot) != static_cast<int32_t>(instanceKey())) {
        return nullptr;
    }
    return static_cast<InstanceState*>(*sc.persistentPointer(&sc, kStatePointerSlot));
}

void lastCall(StudyInterface& sc, InstanceState* state) {
    if (state == nullptr) {
        return;
    }
    if (state->dirty) {
        saveStoredValues(sc, *state);
    }
    delete state;
    sc.setPersistentPointer(&sc, kStatePointerSlot, nullptr);
}

InstanceState& createState(StudyInterface& sc) {
    auto* state = new InstanceState();
    sc.setPersistentPointer(&sc, kStatePointerSlot, state);
    sc.setPersistentInt(&sc, kInstanceKeySlot, static_cast<int32_t>(instanceKey()));
    return *state;
}

void bindAccount(StudyInterface& sc, InstanceState& state, const std::string& accountName) {
    if (state.storedLoaded && state.currentAccount == accountName) {
        return;
    }
    if (state.storedLoaded && state.dirty) {
        saveStoredValues(sc, state);
    }
    state.currentAccount = accountName;
    loadStoredValues(sc, state);
    removeBreachLines(sc);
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

void raiseAlertsAndLog(StudyInterface& sc, const Evaluation& evaluation) {
    const auto sound = static_cast<uint32_t>(inputInt(sc, kInputAlertSound));
    const AlertEvent* alert = alertToRaise(evaluation);
    if (inputYes(sc, kInputPlayAlertSound) && sound > 1 && alert != nullptr) {
        sc.raiseAlert(&sc, static_cast<int32_t>(sound - 1), alert->text.c_str(), 0);
    }
    if (inputYes(sc, kInputWriteToLog)) {
        for (const std::string& line : evaluation.logLines) {
            sc.addMessageLogLine(&sc, line.c_str(), 0);
        }
    }
}

// What the engine reads of the account's file at a roll-over or a new level.
struct SavedRecordOfAccount {
    StudyInterface* sc;
    const std::string* account;
};

bool readSavedRecordOfAccount(void* context, StoredValues& out) {
    const auto* of = static_cast<const SavedRecordOfAccount*>(context);
    return readSavedRecord(*of->sc, *of->account, out);
}

}  // namespace

bool periodicSaveDue(double now, double lastSaveAttempt) {
    return now < lastSaveAttempt || now - lastSaveAttempt >= 5.0;
}

void runStudy(StudyInterface& sc) {
    if (sc.registrationRequested != 0) {
        registerStudy(sc);
        return;
    }
    InstanceState* found = findState(sc);
    if (sc.lastCall != 0) {
        lastCall(sc, found);
        return;
    }
    InstanceState& state = found != nullptr ? *found : createState(sc);
    sc.drawingCallback = &drawingCallback;

    const PanelStyle style = makePanelStyle(sc);
    const auto corner = static_cast<PanelCorner>(inputInt(sc, kInputPanelPosition));
    const RuleSettings settings = readRuleSettings(sc);
    auto publish = [&](const PanelModel& panel) { storePanel(state, panel, style, corner); };

    const std::string accountName = resolveAccountName(sc);
    if (accountName.empty()) {
        publish(buildMessagePanel("", kNoAccountMessage, true));
        return;
    }

    const std::vector<std::string> problems = validateRuleSettings(settings);
    if (!problems.empty()) {
        publish(buildMessagePanel(accountName, problems.front(), true));
        if (problems.front() != state.lastProblem) {
            state.lastProblem = problems.front();
            const std::string line =
                std::string(kStudyName) + " | " + accountName + " | " + problems.front();
            sc.addMessageLogLine(&sc, line.c_str(), 0);
        }
        return;
    }

    bindAccount(sc, state, accountName);
    if (inputYes(sc, kInputResetStored)) {
        resetStoredValuesAndFile(sc, state);
    }

    const AccountReadings readings =
        gatherAccount(sc, accountName, settings, state.loggedEquitySource);
    if (readings.outcome == AccountOutcome::Waiting) {
        publish(buildMessagePanel(accountName, kWaitingMessage, false));
        return;
    }
    if (readings.outcome == AccountOutcome::NoBalance) {
        publish(buildMessagePanel(accountName, kNoBalanceMessage, true));
        return;
    }
    if (!settled(state, readings)) {
        return;
    }

    // Written over the last call's evaluation, whose buffers it reuses.
    Evaluation& evaluation = state.evaluation;
    SavedRecordOfAccount savedOf{&sc, &state.currentAccount};
    const SavedRecordSource saved{&readSavedRecordOfAccount, &savedOf};
    evaluateRulesInto(evaluation, settings, state.stored, readings.snapshot, accountName,
                      kStudyName, &saved);
    raiseAlertsAndLog(sc, evaluation);
    state.lastProblem.clear();

    if (evaluation.changed) {
        state.dirty = true;
    }
    const auto now = static_cast<double>(readings.snapshot.now);
    if (state.dirty && (evaluation.saveNow || periodicSaveDue(now, state.lastSaveAttempt))) {
        saveStoredValues(sc, state);
        state.lastSaveAttempt = now;
    } else if (state.dirty && state.saveCollided) {
        // Never waits: the other writer holds the file for a moment only.
        retryCollidedSave(sc, state);
    }

    writeOutputs(sc, evaluation);
    updateBreachLines(sc, evaluation, readings.position);
    // Built over the published panel, reusing its text buffers, and only when something it
    // shows has changed.
    refreshPanel(state.panel, state.panelSource, evaluation, settings, accountName,
                 readings.accountLabel, readings.simulated);
    state.panelStyle = style;
    state.panelCorner = corner;
    state.panelReady = true;
}

}  // namespace korvel::veskar
