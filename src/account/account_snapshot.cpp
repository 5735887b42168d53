/*
 * Turns what the host reports about one trade account into the readings the rules work on.
 * gatherAccount reads the account and the chart position, chooses between account data and the
 * chart as source, logs a change of source and fills the snapshot. It can stop early with Waiting
 * or NoBalance, and the snapshot then keeps its defaults. What must last from one call to the next
 * is the caller's loggedEquitySource. The clock functions turn host date-times into session
 * seconds through the host's zone conversion, and the snapshot takes its times from them.
 */
#include "account/account_snapshot.h"

#include <cstdio>

#include "format/format.h"
#include "format/log_line.h"
#include "interface/civil_time.h"
#include "interface/study_interface.h"
#include "interface/vocabulary.h"
#include "settings/host_door.h"
#include "settings/registration.h"
#include "settings/rule_settings.h"
#include "settings/session_setting.h"

namespace korvel::veskar {
namespace {

// Writes a line only when the source changes, with 1 for account data and 0 for the chart symbol.
// The sources 1, 1, 0, 0 after a start of -1 give two lines, at the first and the third call.
void logEquitySource(HostDoor host, const std::string& accountName, bool fromAccountData,
                     double cashBalance, int32_t& loggedEquitySource) {
    const int32_t source = fromAccountData ? 1 : 0;
    if (source == loggedEquitySource) {
        return;
    }
    loggedEquitySource = source;
    // Cut to the 255 bytes the line has always had.
    const std::string prefix = logPrefix(kStudyName, accountName);
    char line[256];
    if (fromAccountData) {
        std::snprintf(line, sizeof line, "%sEquity source: account data (cash balance %s reported)",
                      prefix.c_str(), formatMoney(cashBalance).c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "%sEquity source: chart symbol (the trading service reports no account "
                      "balance)",
                      prefix.c_str());
    }
    host.log(line);
}

}  // namespace

// A null input text gives "Unset", which is kept as the name. An empty text falls back to the
// chart's account, and the name stays empty when the chart has none.
std::string resolveAccountName(HostDoor host) {
    const char* text = host.inputText(kInputTradeAccount);
    std::string name = text != nullptr ? std::string(text) : "Unset";
    const StudyInterface& sc = host.record();
    if (name.empty() && sc.chartTradeAccount != nullptr) {
        name = sc.chartTradeAccount;
    }
    return name;
}

namespace {

// What the trading service reports of the account, and the chart of its position.
struct AccountReport {
    TradeAccountData account{};
    ChartPosition position{};
    bool hasBalance = false;  // a usable cash balance
};

AccountReport readAccount(HostDoor host, const std::string& accountName, AccountReadings& r) {
    const StudyInterface& sc = host.record();
    AccountReport report;
    r.found = host.tradeAccount(accountName.c_str(), report.account);
    // A missing chart account is compared as empty text, so an empty account name then counts as
    // the chart's own.
    const char* chartAccount = sc.chartTradeAccount != nullptr ? sc.chartTradeAccount : "";
    r.isChartAccount = accountName == chartAccount;
    if (r.isChartAccount) {
        // The position is asked for only when the watched account is the chart's, since the
        // chart's position says nothing about another account.
        r.position.hasPosition = host.chartPosition(report.position);
        if (r.position.hasPosition) {
            r.position.quantity = report.position.quantity;
        }
    }
    const TradeAccountData& account = report.account;
    // A balance must be finite, within the largest accepted amount and above 0.5: 0.40 counts as
    // no balance yet, 0.51 as one.
    report.hasBalance = r.found && isUsableAmount(account.cashBalance) && account.cashBalance > 0.5;
    r.simulated = (r.found && account.isSimulated != 0) || sc.chartTradingSimulated != 0;
    if (r.found && account.accountLabel != nullptr) {
        r.accountLabel = account.accountLabel;
    }
    return report;
}

// Where the balance comes from, as the equity source input says; false while the account data
// it asks for has no balance yet.
bool chooseSource(const RuleSettings& settings, bool hasBalance, AccountReadings& r) {
    // With no balance reported, Automatic falls back to the chart while AccountData waits. The
    // remaining setting uses the chart even when a balance is there.
    switch (settings.equitySource) {
        case EquitySource::Automatic:
            r.fromAccountData = hasBalance;
            break;
        case EquitySource::AccountData:
            if (!hasBalance) {
                return false;
            }
            r.fromAccountData = true;
            break;
        default:
            r.fromAccountData = false;
            break;
    }
    return true;
}

// Expects the source to be chosen already. With the chart as source but no position, the profit
// figures stay 0 and their has-flags false.
void fillSnapshot(HostDoor host, const RuleSettings& settings, const AccountReport& report,
                  AccountReadings& r) {
    const TradeAccountData& account = report.account;
    const ChartPosition& position = report.position;
    AccountSnapshot& n = r.snapshot;
    n.sessionZone = settings.sessionZone;
    n.now = nowInZone(host, n.sessionZone);
    n.chartNumber = host.record().chartNumber;
    n.hostNow = hostClockNow(host);
    n.positionQuantity = r.position.quantity;
    if (r.fromAccountData) {
        n.hasAccountBalance = true;
        n.accountBalance = account.cashBalance;
        n.openProfitLoss = account.openProfitLoss;
        // An open result that is unusable or exactly 0 is replaced by the chart's while the chart
        // holds a position: account data says 0, the chart holds 2 at -150, so -150 is used. For
        // an account other than the chart's, hasPosition is false and the reported value stays.
        if ((!isUsableAmount(account.openProfitLoss) || account.openProfitLoss == 0) &&
            r.position.hasPosition && position.quantity != 0) {
            n.openProfitLoss = position.openProfitLoss;
        }
    } else if (r.position.hasPosition) {
        n.openProfitLoss = position.openProfitLoss;
        n.hasClosedProfitLoss = true;
        n.closedProfitLoss = position.closedProfitLoss;
        n.hasDailyProfitLoss = true;
        n.dailyProfitLoss = position.dailyProfitLoss;
    }
}

}  // namespace

AccountReadings gatherAccount(HostDoor host, const std::string& accountName,
                              const RuleSettings& settings, int32_t& loggedEquitySource) {
    AccountReadings r;
    const AccountReport report = readAccount(host, accountName, r);
    // Returns before the source is logged, so waiting leaves loggedEquitySource as it was.
    if (!chooseSource(settings, report.hasBalance, r)) {
        r.outcome = AccountOutcome::Waiting;
        return r;
    }
    logEquitySource(host, accountName, r.fromAccountData, report.account.cashBalance,
                    loggedEquitySource);
    // Without account data the figures can come only from the chart, which knows just its own
    // account. The source line has already been written by then.
    if (!r.fromAccountData && !r.isChartAccount) {
        r.outcome = AccountOutcome::NoBalance;
        return r;
    }
    fillSnapshot(host, settings, report, r);
    return r;
}

// Splits the microseconds into whole days and the second of the day, dropping the fraction. One
// day and 90.5 seconds past day kHostDaysBeforeUnix gives 86400 + 90 = 86490.
SessionSeconds sessionSecondsFromHostDateTime(HostDateTime t) {
    const int64_t days = t / kMicrosecondsPerDay;
    const int64_t secondOfDay = (t % kMicrosecondsPerDay) / kMicrosecondsPerSecond;
    return SessionSeconds{(days - kHostDaysBeforeUnix) * kSecondsPerDay + secondOfDay};
}

SessionSeconds sessionNow(HostDoor host) {
    return nowInZone(host, sessionZoneIndex(host.input(kInputSessionReset)));
}

namespace {

// The alternate date-time replaces the current one when the host switches it on. Both nowInZone
// and hostClockNow read through here, so they agree on the moment.
HostDateTime hostCurrent(const StudyInterface& sc) {
    return sc.useAlternateDateTime != 0 ? sc.alternateDateTime : sc.currentDateTime;
}

// The index must be a valid entry of zoneRuleTable, such as sessionZoneIndex gives; it selects the
// rule text the host converts with.
SessionSeconds inZone(HostDoor host, int32_t index, HostDateTime moment) {
    return sessionSecondsFromHostDateTime(
        host.inZone(moment, zoneRuleTable[static_cast<size_t>(index)]));
}

}  // namespace

SessionSeconds nowInZone(HostDoor host, int32_t index) {
    return inZone(host, index, hostCurrent(host.record()));
}

UnixSeconds hostClockNow(HostDoor host) {
    return unixFromHostDateTime(hostCurrent(host.record()));
}

// Goes back from Unix seconds to a host date-time first, because the host's zone conversion takes
// that form.
SessionSeconds zoneClockAt(HostDoor host, int32_t index, UnixSeconds moment) {
    return inZone(host, index, hostDateTimeFromUnix(moment));
}

}  // namespace korvel::veskar
