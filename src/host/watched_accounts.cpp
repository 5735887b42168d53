/*
 * Follows further accounts beside the chart's own and evaluates the listed rules for each. The
 * list is read first, then the accounts are evaluated, then saved, and last their rows are copied
 * into the panel; each step works on what the one before left in the shared WatchList. An
 * account's evaluatedNow flag tells the later steps whether its evaluation belongs to this call or
 * is an older one. Rows are written again only when their key changes or their place in the panel
 * may have.
 */
#include "host/watched_accounts.h"

#include <bit>
#include <string_view>

#include "account/account_snapshot.h"
#include "format/format.h"
#include "format/log_line.h"
#include "host/store_access.h"
#include "rules/account_day.h"
#include "rules/engine.h"
#include "rules/session_clock.h"
#include "settings/account_list.h"
#include "settings/host_door.h"
#include "settings/registration.h"

namespace korvel::veskar {
namespace {

std::unique_ptr<WatchedAccount> startWatching(HostDoor host, const std::string& name) {
    auto account = std::make_unique<WatchedAccount>();
    // Set before the load, which is given the account object and no separate name.
    account->currentAccount = name;
    loadStoredValues(storeAccessOf(host), *account);
    // Taken right after the load and kept: it decides later whether the account gets the "Watched
    // from" line and the "from" note in its row.
    account->startedFresh = !account->stored.initialised;
    return account;
}

void settleListedSettings(WatchList& list, const RuleSettings& settings) {
    // Compared with the settings the list was derived from, not with the derived ones, so deriving
    // and validating run once per change.
    if (list.settingsKnown && list.from == settings) {
        return;
    }
    list.settingsKnown = true;
    list.from = settings;
    list.listed = listedAccountSettings(settings);
    list.listedValid = validateRuleSettings(list.listed).empty();
}

void logNoData(HostDoor host, WatchedAccount& account, const RuleSettings& settings,
               const CallMoment& moment) {
    const int64_t day = tradeDayOf(moment.now, settings.sessionReset);
    if (account.noDataDayLogged == day) {
        return;
    }
    // Marked even with the log off, so switching the log on later the same trade day writes no
    // line for that day.
    account.noDataDayLogged = day;
    if (settings.logOn) {
        host.log(logPrefix(kStudyName, account.currentAccount) +
                 "No account data from the trading service");
    }
}

void watchOne(HostDoor host, WatchedAccount& account, const RuleSettings& settings,
              const CallMoment& moment) {
    account.evaluatedNow = false;
    TradeAccountData data{};
    const bool found = host.tradeAccount(account.currentAccount.c_str(), data);
    // A balance of 0.5 or less counts as no data, just as a failed lookup does.
    if (!found || !isUsableAmount(data.cashBalance) || data.cashBalance <= 0.5) {
        // Never a stale figure: the row says so until a balance comes again.
        account.hasData = false;
        // After a gap the first balance must be seen twice again before it is evaluated.
        account.settleValid = false;
        logNoData(host, account, settings, moment);
        return;
    }
    account.hasData = true;
    // A balance is evaluated only when two calls in a row read exactly the same figure: with
    // 50000, 50100, 50100 the first two calls just record it and the third goes on.
    const bool same = account.settleValid && data.cashBalance == account.settleBalance;
    account.settleValid = true;
    account.settleBalance = data.cashBalance;
    if (!same) {
        return;
    }
    AccountSnapshot snapshot;
    snapshot.now = moment.now;
    snapshot.sessionZone = moment.zone;
    snapshot.hostNow = moment.hostNow;
    snapshot.hasAccountBalance = true;
    snapshot.accountBalance = data.cashBalance;
    // An unusable open result counts as 0 and the evaluation goes on, whereas an unusable cash
    // balance has already ended the call for this account.
    snapshot.openProfitLoss = isUsableAmount(data.openProfitLoss) ? data.openProfitLoss : 0;
    snapshot.chartNumber = host.record().chartNumber;
    SavedRecordOfAccount savedOf{host, &account.currentAccount};
    const SavedRecordSource saved = savedOf.source();
    evaluateRulesInto(account.evaluation, settings, account.stored, snapshot,
                      account.currentAccount, kStudyName, &saved);
    // True at the first evaluation only, so it must be tested before evaluated is set below. The
    // line joins the evaluation's own lines and so reaches the log along with them.
    if (!account.evaluated && account.startedFresh) {
        account.startedDay = account.evaluation.tradeDateDay;
        account.evaluation.logLines.push_back(
            logPrefix(kStudyName, account.currentAccount) + "Watched from " +
            account.evaluation.tradeDateText +
            ": enter its highest balance on a chart of its own if it was higher before");
    }
    account.evaluated = true;
    account.evaluatedNow = true;
}

// The figures a row shows, as one key: a row is written again only when it changes.
uint64_t rowKeyOf(const WatchedAccount& account) {
    uint64_t key = 0x9E3779B97F4A7C15u;
    // Each step works on the result of the one before, so the same figures in another order give
    // another key.
    const auto mix = [&key](uint64_t bits) { key = (key ^ bits) * 0xFF51AFD7ED558CCDu; };
    mix(account.hasData ? 1 : 0);
    mix(account.evaluated ? 1 : 0);
    if (account.evaluated) {
        const Evaluation& e = account.evaluation;
        for (const RuleId rule : kRuleIds) {
            mix(e.rules[rule].on ? 1 : 0);
            mix(static_cast<uint64_t>(e.rules[rule].level));
            mix(std::bit_cast<uint64_t>(e.rules[rule].left));
        }
        mix(e.rules.target.reached ? 1 : 0);
        // The row's "from" note depends on the trade day, so a new day must change the key even
        // when no level moved.
        mix(static_cast<uint64_t>(e.tradeDateDay));
    }
    return key;
}

void writeRow(AccountRow& row, const WatchedAccount& account) {
    writeAccountRow(row, account.currentAccount, account.hasData,
                    account.evaluated ? &account.evaluation : nullptr);
    if (account.hasData && !account.evaluated) {
        row.hasData = true;  // waiting for its balance to settle: nothing shown yet
    }
    if (account.evaluated && account.startedFresh &&
        account.evaluation.tradeDateDay == account.startedDay) {
        row.since = "from " + account.evaluation.tradeDateText;
    }
}

}  // namespace

void followWatchList(HostDoor host, WatchList& list, const std::string& ownAccount) {
    const char* listed = host.inputText(kInputMoreAccounts);
    // A string_view must not be built from a null pointer, so a missing text is read as an empty
    // list.
    const std::string_view text = listed != nullptr ? std::string_view(listed) : std::string_view();
    // The own account is compared too, because the parsed list depends on it and can change while
    // the text stays the same.
    if (list.read && text == list.text && ownAccount == list.ownAccount) {
        return;
    }
    list.read = true;
    list.text.assign(text);
    list.ownAccount = ownAccount;
    const AccountList parsed = parseAccountList(text, ownAccount);
    std::vector<std::unique_ptr<WatchedAccount>> accounts;
    accounts.reserve(parsed.names.size());
    for (const std::string& name : parsed.names) {
        std::unique_ptr<WatchedAccount> kept;
        // Kept accounts move over with their stored values and settling state. From "A, B" to "B,
        // C", B is moved, C is loaded and A stays behind. A moved entry is left null, hence the
        // test of old.
        for (std::unique_ptr<WatchedAccount>& old : list.accounts) {
            if (old && old->currentAccount == name) {
                kept = std::move(old);
                break;
            }
        }
        accounts.push_back(kept ? std::move(kept) : startWatching(host, name));
    }
    // What is still here is no longer watched; its unsaved values must be written before the
    // assignment below destroys it.
    for (std::unique_ptr<WatchedAccount>& left : list.accounts) {
        if (left && left->dirty) {
            saveStoredValues(storeAccessOf(host), *left);
        }
    }
    list.accounts = std::move(accounts);
    list.notWatched = parsed.notWatched;
    list.note.clear();
    if (parsed.notWatched > 0) {
        list.note.append("+").append(std::to_string(parsed.notWatched));
        list.note.append(" accounts not watched (at most ");
        list.note.append(std::to_string(kMostListedAccounts)).append(")");
    }
    // Rows go by position and a kept account may have changed its place, so an unchanged key no
    // longer proves that its row is right.
    for (std::unique_ptr<WatchedAccount>& account : list.accounts) {
        account->rowValid = false;
    }
}

void watchAccounts(HostDoor host, WatchList& list, const RuleSettings& settings,
                   const CallMoment& moment) {
    if (list.accounts.empty()) {
        return;
    }
    settleListedSettings(list, settings);
    for (std::unique_ptr<WatchedAccount>& account : list.accounts) {
        // Cleared here as well, since with invalid listed settings watchOne never runs and an old
        // evaluation would be alerted and logged again.
        account->evaluatedNow = false;
        if (list.listedValid) {
            watchOne(host, *account, list.listed, moment);
        }
    }
}

void saveWatchedWhenDue(HostDoor host, WatchList& list, double now) {
    for (std::unique_ptr<WatchedAccount>& account : list.accounts) {
        WatchedAccount& a = *account;
        // The evaluation keeps its flags after its call, so they count only when it was made in
        // this one; values still unsaved from before are considered either way.
        saveWhenDue(host, a, a.lastSaveAttempt, a.evaluatedNow && a.evaluation.changed,
                    a.evaluatedNow && a.evaluation.saveNow, now);
    }
}

void saveWatchedAtLastCall(HostDoor host, WatchList& list) {
    for (std::unique_ptr<WatchedAccount>& account : list.accounts) {
        if (account->dirty) {
            saveStoredValues(storeAccessOf(host), *account);
        }
    }
}

void showWatchList(PanelModel& panel, WatchList& list) {
    // With invalid listed settings the accounts stay in the list but show no rows.
    const bool shown = list.listedValid || list.accounts.empty();
    const size_t rows = shown ? list.accounts.size() : 0;
    if (panel.accounts.size() != rows) {
        panel.accounts.resize(rows);
        // The keys describe rows as they were before the resize, so all of them are written
        // afresh.
        for (std::unique_ptr<WatchedAccount>& account : list.accounts) {
            account->rowValid = false;
        }
    }
    for (size_t i = 0; i < rows; ++i) {
        WatchedAccount& account = *list.accounts[i];
        const uint64_t key = rowKeyOf(account);
        if (!account.rowValid || account.rowKey != key) {
            writeRow(panel.accounts[i], account);
            account.rowValid = true;
            account.rowKey = key;
        }
    }
    if (panel.accountsNote != list.note) {
        panel.accountsNote = list.note;
    }
}

}  // namespace korvel::veskar
