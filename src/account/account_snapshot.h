// Which account is watched, where its balance comes from, and the snapshot for the rules.
#pragma once

#include <cstdint>
#include <string>

#include "interface/civil_time.h"
#include "settings/host_door.h"

namespace korvel::veskar {

struct RuleSettings;

// Position readings of the call, taken from the account readings.
struct PositionReading {
    bool hasPosition = false;
    double quantity = 0;
};

struct AccountSnapshot {
    SessionSeconds now;
    int32_t sessionZone = 0;  // the zone index of the session reset input, which `now` is read in
    UnixSeconds hostNow;      // the host's clock at the same moment, the second it falls in
    bool hasAccountBalance = false;
    double accountBalance = 0;
    double openProfitLoss = 0;
    bool hasClosedProfitLoss = false;
    double closedProfitLoss = 0;
    bool hasDailyProfitLoss = false;
    double dailyProfitLoss = 0;
    double positionQuantity = 0;  // the chart position's quantity; 0 without one
    int32_t chartNumber = 0;      // the chart's number, which a chart symbol's balance is of
};

enum class AccountOutcome { Snapshot, Waiting, NoBalance };

// Everything the later steps of a call need from the account readings.
struct AccountReadings {
    AccountOutcome outcome = AccountOutcome::Snapshot;
    AccountSnapshot snapshot;
    bool found = false;
    bool isChartAccount = false;
    PositionReading position;
    bool fromAccountData = false;
    bool simulated = false;
    std::string accountLabel;
};

inline constexpr const char* kNoAccountMessage =
    "Select a trade account for this chart (Trade >> Select Trade Account).";
inline constexpr const char* kWaitingMessage =
    "Waiting for the account balance from the trading service. If it never arrives, set Equity "
    "source to Automatic or This chart's symbol.";
inline constexpr const char* kNoBalanceMessage =
    "No account balance is reported for this account. Use the chart's own trade account or "
    "choose Account data.";

std::string resolveAccountName(HostDoor host);
// Reads the account, writes the equity-source line when the source differs from
// `loggedEquitySource` (then updated; -1 before the first line), and builds the snapshot. The
// caller publishes the message panel of a Waiting or NoBalance outcome.
AccountReadings gatherAccount(HostDoor host, const std::string& accountName,
                              const RuleSettings& settings, int32_t& loggedEquitySource);
SessionSeconds sessionNow(HostDoor host);
// The host's time on the clock of the session zone `zoneIndex`, a sessionZoneIndex.
SessionSeconds nowInZone(HostDoor host, int32_t zoneIndex);
// The host's clock now, the second it falls in (the current or the alternate date-time).
UnixSeconds hostClockNow(HostDoor host);
// A moment of the host's clock on the clock of the session zone `zoneIndex`.
SessionSeconds zoneClockAt(HostDoor host, int32_t zoneIndex, UnixSeconds moment);
// The session clock from a host date-time converted into the session zone.
SessionSeconds sessionSecondsFromHostDateTime(HostDateTime converted);

}  // namespace korvel::veskar
