// Per-instance state behind persistent pointer 1.
#pragma once

#include <cstdint>
#include <string>

#include "host/watched_accounts.h"
#include "panel/panel_model.h"
#include "panel/panel_style.h"
#include "rules/limits.h"
#include "settings/rule_settings.h"
#include "store/state_file.h"
#include "store/stored_values.h"

namespace korvel::veskar {

// The moment of the host's clock at which a trade day begins, found once for the day: the
// wall-clock time it begins at, the session zone, and the host's clock it was found from.
struct ResetMoment {
    bool known = false;
    SessionSeconds wall;
    int32_t zone = 0;
    UnixSeconds from;
    UnixSeconds at;
};

// The account's stored values and their save state come from AccountStore.
struct InstanceState : AccountStore {
    double lastSaveAttempt = -1e18;
    PanelModel panel;
    PanelSource panelSource;  // what `panel` was built from, when it is a row panel
    PanelStyle panelStyle = darkPanelStyle();
    PanelCorner panelCorner = PanelCorner::TopLeft;
    bool panelReady = false;
    int32_t loggedEquitySource = -1;
    bool settleValid = false;
    double settleBalance = 0;
    double settleQuantity = 0;
    Evaluation evaluation;  // the last evaluated call's, kept for its buffers
    // The last settings found valid, with their rules' keys: a call with the same settings
    // checks and keys nothing again.
    bool settingsValid = false;
    RuleSettings validSettings;
    PerRule<uint32_t> validKeys;
    ResetMoment nextReset;  // when the trade day after the evaluated one begins
    WatchList watchList;    // the further accounts of input 33
};

// Copies the panel, style and corner into the state and marks the panel ready; a row panel
// built after it is built afresh.
void storePanel(InstanceState& state, const PanelModel& panel, const PanelStyle& style,
                PanelCorner corner);

}  // namespace korvel::veskar
