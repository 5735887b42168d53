// The further accounts of input 33: each watched as a chart watching it alone would, with its
// own stored values, file, settle gate and evaluation.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "panel/panel_model.h"
#include "rules/limits.h"
#include "settings/host_door.h"
#include "settings/rule_settings.h"
#include "store/state_file.h"

namespace korvel::veskar {

struct WatchedAccount : AccountStore {
    double lastSaveAttempt = -1e18;
    bool settleValid = false;
    double settleBalance = 0;
    bool hasData = false;       // the trading service reported a balance at the last look
    bool evaluated = false;     // `evaluation` holds its latest figures
    bool evaluatedNow = false;  // evaluated in this call: its alerts and lines are new
    bool startedFresh = false;  // it had no stored values when first watched
    int64_t startedDay = 0;
    int64_t noDataDayLogged = std::numeric_limits<int64_t>::min();
    Evaluation evaluation;
    // What its panel row was last written from.
    bool rowValid = false;
    uint64_t rowKey = 0;
};

struct WatchList {
    bool read = false;       // input 33 has been read
    std::string text;        // input 33 as last read
    std::string ownAccount;  // the chart's own account it was read against
    std::vector<std::unique_ptr<WatchedAccount>> accounts;
    int32_t notWatched = 0;
    std::string note;  // the panel's note of the names beyond the most watched
    // The settings the accounts are watched with, made from the chart's.
    bool settingsKnown = false;
    RuleSettings from;
    RuleSettings listed;
    bool listedValid = false;
};

// The moment of a call, read once for every account.
struct CallMoment {
    SessionSeconds now;
    int32_t zone = 0;
    UnixSeconds hostNow;
};

// Reads input 33 and follows it: accounts newly listed are loaded, those no longer listed
// saved. Nothing is read again while the text and the chart's account stay the same.
void followWatchList(HostDoor host, WatchList& list, const std::string& ownAccount);
// Looks at each account: its balance, its settle gate, an evaluation when it has settled.
void watchAccounts(HostDoor host, WatchList& list, const RuleSettings& settings,
                   const CallMoment& moment);
void saveWatchedWhenDue(HostDoor host, WatchList& list, double now);
void saveWatchedAtLastCall(HostDoor host, WatchList& list);
// The panel's table of the accounts, written over `panel` where a row changed.
void showWatchList(PanelModel& panel, WatchList& list);

}  // namespace korvel::veskar
