#include "rules/engine.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "account/account_snapshot.h"
#include "format/format.h"
#include "rules/account_day.h"
#include "rules/alerts.h"
#include "rules/limits.h"
#include "rules/session_clock.h"
#include "settings/rule_settings.h"
#include "store/stored_values.h"

namespace korvel::veskar {

namespace {

constexpr double kFigureTolerance = 1e-7;

constexpr const char* kNoBalanceSourceNote =
    "This connection reports no account balance: enter the account size or today's session start "
    "balance.";
constexpr const char* kNoBalanceNote = "The account reports no balance: enter the account size.";
constexpr const char* kEstimatedNote =
    "Session start estimated: enter it if you traded earlier today";
constexpr const char* kSizeFromBalanceNote = "Account size taken from the balance";
constexpr const char* kReadOnlyNote = "Read-only: this study never closes positions";

// A host figure with its presence flag; unusable figures count as absent, and an absent
// figure is 0 wherever it is used.
struct Reading {
    double value = 0;
    bool present = false;
};

Reading cleanReading(double value, bool flag) {
    if (!isUsableAmount(value) || !flag) {
        return {};
    }
    return {value, true};
}

void resetForAccount(StoredValues& stored, const std::string& accountName) {
    // The account's resets stay counted: the record must not pass for one from before them.
    const int64_t resets = stored.account == accountName ? stored.resetCount : 0;
    resetStoredValues(stored);
    stored.account = accountName;
    stored.resetCount = resets;
}

bool mustSaveNow(const StoredValues& before, const StoredValues& after) {
    return after.tradeDay != before.tradeDay ||
           after.dailyLevelAlerted != before.dailyLevelAlerted ||
           after.drawdownLevelAlerted != before.drawdownLevelAlerted ||
           after.ledgerInitialised != before.ledgerInitialised ||
           !nearlyEqual(after.ledgerBase, before.ledgerBase) ||
           !nearlyEqual(after.ledgerCumulative, before.ledgerCumulative) ||
           !nearlyEqual(after.sessionStartBalance, before.sessionStartBalance) ||
           !nearlyEqual(after.accountSize, before.accountSize) ||
           !nearlyEqual(after.highestClose, before.highestClose) || after.account != before.account;
}

bool followedFiguresMoved(const StoredValues& before, const StoredValues& after) {
    return !nearlyEqual(after.highestEquity, before.highestEquity) ||
           !nearlyEqual(after.lastBalance, before.lastBalance) ||
           !nearlyEqual(after.manualStartBalance, before.manualStartBalance) ||
           !nearlyEqual(after.sessionStartEquity, before.sessionStartEquity);
}

// Every field back to a fresh evaluation's, the lists emptied but keeping their storage.
void startAfresh(Evaluation& e) {
    std::vector<AlertEvent> alerts = std::move(e.alerts);
    std::vector<std::string> logLines = std::move(e.logLines);
    std::vector<std::string> notes = std::move(e.notes);
    std::string tradeDate = std::move(e.tradeDateText);
    const int64_t tradeDateDay = e.tradeDateDay;
    const int32_t tradeDateReset = e.tradeDateReset;
    const bool clockSeen = e.clockSeen;
    const int64_t latestNow = e.latestNow;
    e = Evaluation{};
    e.clockSeen = clockSeen;
    e.latestNow = latestNow;
    alerts.clear();
    logLines.clear();
    e.alerts = std::move(alerts);
    e.logLines = std::move(logLines);
    e.notes = std::move(notes);  // NoteWriter writes over them
    // The label stays for the day it names; the engine makes it again on another.
    e.tradeDateText = std::move(tradeDate);
    e.tradeDateDay = tradeDateDay;
    e.tradeDateReset = e.tradeDateText.empty() ? -1 : tradeDateReset;
}

// Notes written over the last evaluation's in place; the count is settled when it goes.
class NoteWriter {
  public:
    explicit NoteWriter(std::vector<std::string>& notes) : notes_(notes) {}
    ~NoteWriter() { notes_.resize(count_); }
    NoteWriter(const NoteWriter&) = delete;
    NoteWriter& operator=(const NoteWriter&) = delete;
    void add(const char* text) {
        if (count_ < notes_.size()) {
            notes_[count_].assign(text);
        } else {
            notes_.emplace_back(text);
        }
        ++count_;
    }

  private:
    std::vector<std::string>& notes_;
    size_t count_ = 0;
};

}  // namespace

Evaluation evaluateRules(const RuleSettings& settings, StoredValues& stored,
                         const AccountSnapshot& snapshot, const std::string& accountName,
                         const std::string& studyName, const SavedRecordSource* saved) {
    Evaluation result;
    evaluateRulesInto(result, settings, stored, snapshot, accountName, studyName, saved);
    return result;
}

void evaluateRulesInto(Evaluation& result, const RuleSettings& settings, StoredValues& stored,
                       const AccountSnapshot& snapshot, const std::string& accountName,
                       const std::string& studyName, const SavedRecordSource* saved) {
    startAfresh(result);
    NoteWriter notes(result.notes);

    // 1. Clean the snapshot.
    const Reading cash = cleanReading(snapshot.accountBalance, snapshot.hasAccountBalance);
    const bool hasBalance = cash.present;
    double balance = cash.value;
    const double open = isUsableAmount(snapshot.openProfitLoss) ? snapshot.openProfitLoss : 0.0;
    const Reading closed = cleanReading(snapshot.closedProfitLoss, snapshot.hasClosedProfitLoss);
    const Reading daily = cleanReading(snapshot.dailyProfitLoss, snapshot.hasDailyProfitLoss);

    // 2. Prepare.
    // Built on first use: most calls write no line.
    std::string prefix;
    auto linePrefix = [&]() -> const std::string& {
        if (prefix.empty()) {
            prefix = logPrefix(studyName, accountName);
        }
        return prefix;
    };
    const StoredValues before = stored;
    const int32_t resetSeconds = settings.sessionResetSeconds;
    int64_t today = tradeDayOf(snapshot.now, resetSeconds);
    if (stored.initialised && stored.account == accountName) {
        // The wall clock repeats an hour when daylight saving ends: that never moves the day
        // back or starts a day twice.
        today = tradeDayKeptThroughRepeat(snapshot.now, resetSeconds, stored.tradeDay,
                                          result.clockSeen ? &result.latestNow : nullptr);
    }
    if (!result.clockSeen || snapshot.now > result.latestNow) {
        result.clockSeen = true;
        result.latestNow = snapshot.now;
    }
    result.secondsToReset = secondsToNextReset(snapshot.now, resetSeconds);
    if (result.tradeDateText.empty() || result.tradeDateReset != resetSeconds ||
        result.tradeDateDay != today) {
        result.tradeDateText = tradeDateText(today, resetSeconds);
        result.tradeDateDay = today;
        result.tradeDateReset = resetSeconds;
    }

    // 3. Never work on a foreign record or one without a usable account size.
    if (stored.account != accountName) {
        resetForAccount(stored, accountName);
    }
    if (stored.initialised && !(stored.accountSize > 0) && !(settings.accountSize > 0)) {
        resetForAccount(stored, accountName);
    }

    // 4. Source and a start balance entered but not applied yet.
    result.fromChartSymbol = !hasBalance;
    const double entered = settings.sessionStartBalanceToday;
    bool newEntry =
        entered > 0 && std::fabs(entered - stored.manualStartBalance) > kFigureTolerance;

    // 5. Balance: the cash balance, or the closed-trade ledger.
    if (hasBalance) {
        stored.ledgerInitialised = false;
    } else {
        if (!stored.ledgerInitialised) {
            double base = settings.accountSize;
            if (entered > 0) {
                base = daily.value + entered;
            } else if (stored.initialised) {
                base = stored.lastBalance;
            }
            if (!(base > 0)) {
                result.needsInput = true;
                notes.add(kNoBalanceSourceNote);
                return;
            }
            stored.ledgerInitialised = true;
            stored.ledgerBase = base;
            stored.ledgerCumulative = closed.value;
        } else if (newEntry) {
            stored.ledgerBase = daily.value + entered;
            stored.ledgerCumulative = closed.value;
        } else if (closed.present && closed.value == 0 && stored.initialised) {
            // A cumulative figure that produced the last balance and is now 0 was cleared.
            const double lastCumulative =
                (stored.lastBalance - stored.ledgerBase) + stored.ledgerCumulative;
            if (!nearlyEqual(lastCumulative, 0)) {
                stored.ledgerBase = stored.lastBalance;
                stored.ledgerCumulative = 0;
                result.logLines.push_back(
                    linePrefix() + "Trade statistics were cleared | balance continues from " +
                    formatMoney(stored.lastBalance));
            }
        }
        balance = (closed.value - stored.ledgerCumulative) + stored.ledgerBase;
    }
    const double equity = balance + open;

    if (!stored.initialised) {
        // 7. First start.
        if (!(settings.accountSize > 0) && !(balance > 0)) {
            result.needsInput = true;
            notes.add(kNoBalanceNote);
            return;
        }
        stored.initialised = true;
        stored.tradeDay = today;
        stored.accountSize = settings.accountSize > 0 ? settings.accountSize : balance;
        stored.accountSizeFromBalance = !(settings.accountSize > 0);

        if (entered > 0) {
            stored.sessionStartBalance = entered;
            stored.sessionStartSource = 3;
            stored.manualStartBalance = entered;
        } else if (daily.present) {
            stored.sessionStartBalance = balance - daily.value;
            stored.sessionStartSource = 1;
        } else {
            stored.sessionStartBalance = balance;
            stored.sessionStartSource = 2;
        }
        stored.sessionStartEquity =
            equity > stored.sessionStartBalance ? equity : stored.sessionStartBalance;

        const double h =
            settings.highestBalanceSoFar > 0 ? settings.highestBalanceSoFar : stored.accountSize;
        double highest = h;
        if (equity > highest) {
            highest = equity;
        }
        if (balance > highest) {
            highest = balance;
        }
        stored.highestEquity = highest;
        stored.highestClose = stored.sessionStartBalance > h ? stored.sessionStartBalance : h;
        stored.lastBalance = balance;

        result.logLines.push_back(linePrefix() + "Started for trade date " + result.tradeDateText +
                                  " | session start balance " +
                                  formatMoney(stored.sessionStartBalance) +
                                  (stored.sessionStartSource == 2 ? " (estimated)" : "") +
                                  " | account size " + formatMoney(stored.accountSize));
    } else {
        // 8a. Account size change; a setting of 0 keeps the stored size.
        if (settings.accountSize > 0 &&
            std::fabs(settings.accountSize - stored.accountSize) > kFigureTolerance) {
            result.logLines.push_back(linePrefix() + "Account size changed from " +
                                      formatMoney(stored.accountSize) + " to " +
                                      formatMoney(settings.accountSize));
            stored.accountSize = settings.accountSize;
            stored.accountSizeFromBalance = false;
        }

        // 8b. New trade day, later or earlier: the last balance seen closed the old session.
        // Another chart on the account may have started the day already; then it is joined.
        if (today != stored.tradeDay && joinStartedDay(stored, today, saved)) {
            newEntry =
                newEntry && std::fabs(entered - stored.manualStartBalance) > kFigureTolerance;
        } else if (today != stored.tradeDay) {
            if (stored.lastBalance > stored.highestClose) {
                stored.highestClose = stored.lastBalance;
            }
            const int64_t oldTradeDay = stored.tradeDay;
            stored.tradeDay = today;
            stored.sessionStartBalance = balance;
            stored.sessionStartEquity = equity;
            stored.sessionStartSource = 0;
            stored.dailyLevelAlerted = 0;
            stored.drawdownLevelAlerted = 0;
            result.logLines.push_back(
                linePrefix() + "New session " + result.tradeDateText + " | start balance " +
                formatMoney(balance) + " | highest close " + formatMoney(stored.highestClose) +
                (today > oldTradeDay + 1 ? " | closing balance taken from the last session seen"
                                         : ""));
        }

        // 8c. Entered start balance; overrides the roll-over's baseline.
        if (newEntry) {
            stored.sessionStartBalance = entered;
            if (!(stored.sessionStartEquity > entered)) {
                stored.sessionStartEquity = entered;
            }
            stored.sessionStartSource = 3;
            stored.manualStartBalance = entered;
            result.logLines.push_back(linePrefix() +
                                      "Session start balance entered: " + formatMoney(entered));
        }
    }

    // 9. Peaks and last balance.
    if (!(entered > 0)) {
        // Forget the applied entry so the same value entered again later is applied again.
        stored.manualStartBalance = 0;
    }
    const double highestSoFar = settings.highestBalanceSoFar;
    if (highestSoFar > 0) {
        if (highestSoFar > stored.highestEquity) {
            stored.highestEquity = highestSoFar;
        }
        if (highestSoFar > stored.highestClose) {
            stored.highestClose = highestSoFar;
        }
    }
    if (equity > stored.highestEquity) {
        stored.highestEquity = equity;
    }
    stored.lastBalance = balance;

    // 10. and 11.
    evaluateLimits(settings, stored, balance, open, equity, result);
    auto newLevel = [&] {
        return (result.dailyOn &&
                static_cast<int32_t>(result.dailyLevel) > stored.dailyLevelAlerted) ||
               (result.drawdownOn &&
                static_cast<int32_t>(result.drawdownLevel) > stored.drawdownLevelAlerted);
    };
    if (newLevel()) {
        // Another chart may have reported it already today.
        takeReportedLevels(stored, saved);
        if (newLevel()) {
            reportNewLevels(result, stored, linePrefix());
        }
    }

    // 12. Notes.
    if (stored.sessionStartSource == 2) {
        notes.add(kEstimatedNote);
    }
    if (stored.accountSizeFromBalance) {
        notes.add(kSizeFromBalanceNote);
    }
    if ((result.dailyOn && result.dailyLevel == AlertLevel::BREACHED) ||
        (result.drawdownOn && result.drawdownLevel == AlertLevel::BREACHED)) {
        notes.add(kReadOnlyNote);
    }

    // 13. Change flags: figures the floors or the next session depend on are saved at once,
    // figures that merely follow the market within 5 seconds.
    if (!before.initialised || mustSaveNow(before, stored)) {
        result.saveNow = true;
        result.changed = true;
    } else {
        result.saveNow = false;
        result.changed = followedFiguresMoved(before, stored);
    }
}

}  // namespace korvel::veskar
