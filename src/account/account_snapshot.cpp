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

bool isTextKind(int32_t kind) {
    return kind >= kInputKindText && kind <= kInputKindTextAlt2;
}

void logEquitySource(HostDoor host, const std::string& accountName, bool fromAccountData,
                     double cashBalance, int32_t& loggedEquitySource) {
    const int32_t source = fromAccountData ? 1 : 0;
    if (source == loggedEquitySource) {
        return;
    }
    loggedEquitySource = source;
    char line[256];
    if (fromAccountData) {
        std::snprintf(line, sizeof line,
                      "%s | %s | Equity source: account data (cash balance %s reported)",
                      kStudyName, accountName.c_str(), formatMoney(cashBalance).c_str());
    } else {
        std::snprintf(line, sizeof line,
                      "%s | %s | Equity source: chart symbol (the trading service reports no "
                      "account balance)",
                      kStudyName, accountName.c_str());
    }
    host.log(line);
}

}  // namespace

std::string resolveAccountName(HostDoor host) {
    const InputValue value = host.input(kInputTradeAccount);
    std::string name =
        (isTextKind(value.kind) && value.text != nullptr) ? std::string(value.text) : "Unset";
    const StudyInterface& sc = host.record();
    if (name.empty() && sc.chartTradeAccount != nullptr) {
        name = sc.chartTradeAccount;
    }
    return name;
}

AccountReadings gatherAccount(HostDoor host, const std::string& accountName,
                              const RuleSettings& settings, int32_t& loggedEquitySource) {
    const StudyInterface& sc = host.record();
    AccountReadings r;
    TradeAccountData account{};
    r.found = host.tradeAccount(accountName.c_str(), account);
    const char* chartAccount = sc.chartTradeAccount != nullptr ? sc.chartTradeAccount : "";
    r.isChartAccount = accountName == chartAccount;

    ChartPosition position{};
    if (r.isChartAccount) {
        r.position.hasPosition = host.chartPosition(position);
        if (r.position.hasPosition) {
            r.position.quantity = position.quantity;
        }
    }
    const bool hasBalance =
        r.found && isUsableAmount(account.cashBalance) && account.cashBalance > 0.5;

    r.simulated = (r.found && account.isSimulated != 0) || sc.chartTradingSimulated != 0;
    if (r.found && account.accountLabel != nullptr) {
        r.accountLabel = account.accountLabel;
    }

    switch (settings.equitySource) {
        case EquitySource::Automatic:
            r.fromAccountData = hasBalance;
            break;
        case EquitySource::AccountData:
            if (!hasBalance) {
                r.outcome = AccountOutcome::Waiting;
                return r;
            }
            r.fromAccountData = true;
            break;
        default:
            r.fromAccountData = false;
            break;
    }

    logEquitySource(host, accountName, r.fromAccountData, account.cashBalance, loggedEquitySource);

    if (!r.fromAccountData && !r.isChartAccount) {
        r.outcome = AccountOutcome::NoBalance;
        return r;
    }

    AccountSnapshot& n = r.snapshot;
    n.sessionZone = settings.sessionZone;
    n.now = nowInZone(host, n.sessionZone);
    n.chartNumber = sc.chartNumber;
    n.hostNow = hostClockNow(host);
    n.positionQuantity = r.position.quantity;
    if (r.fromAccountData) {
        n.hasAccountBalance = true;
        n.accountBalance = account.cashBalance;
        n.openProfitLoss = account.openProfitLoss;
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
    return r;
}

SessionSeconds sessionSecondsFromHostDateTime(HostDateTime t) {
    const int64_t days = t / kMicrosecondsPerDay;
    const int64_t secondOfDay = (t % kMicrosecondsPerDay) / kMicrosecondsPerSecond;
    return SessionSeconds{(days - kHostDaysBeforeUnix) * kSecondsPerDay + secondOfDay};
}

SessionSeconds sessionNow(HostDoor host) {
    return nowInZone(host, sessionZoneIndex(host.input(kInputSessionReset)));
}

namespace {

HostDateTime hostCurrent(const StudyInterface& sc) {
    return sc.useAlternateDateTime != 0 ? sc.alternateDateTime : sc.currentDateTime;
}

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

SessionSeconds zoneClockAt(HostDoor host, int32_t index, UnixSeconds moment) {
    return inZone(host, index, hostDateTimeFromUnix(moment));
}

}  // namespace korvel::veskar
