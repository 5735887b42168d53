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
// A cent, less what the sum of two amounts in double precision may lose of it.
constexpr double kCent = 0.01 - 1e-9;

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

// Every field back to a fresh evaluation's, the lists emptied but keeping their storage.
void startAfresh(Evaluation& e) {
    std::vector<AlertEvent> alerts = std::move(e.alerts);
    std::vector<std::string> logLines = std::move(e.logLines);
    std::vector<std::string> notes = std::move(e.notes);
    std::string tradeDate = std::move(e.tradeDateText);
    const int64_t tradeDateDay = e.tradeDateDay;
    const TimeOfDay tradeDateReset = e.tradeDateReset;
    const bool clockSeen = e.clockSeen;
    const SessionSeconds latestNow = e.latestNow;
    const int64_t apartDayTold = e.apartDayTold;
    const double lastEnteredStart = e.lastEnteredStart;
    const TradeWatch tradeWatch = e.tradeWatch;
    e = Evaluation{};
    e.tradeWatch = tradeWatch;
    e.clockSeen = clockSeen;
    e.latestNow = latestNow;
    e.apartDayTold = apartDayTold;
    e.lastEnteredStart = lastEnteredStart;
    alerts.clear();
    logLines.clear();
    e.alerts = std::move(alerts);
    e.logLines = std::move(logLines);
    e.notes = std::move(notes);  // NoteWriter writes over them
    // The label stays for the day it names; the engine makes it again on another.
    e.tradeDateText = std::move(tradeDate);
    e.tradeDateDay = tradeDateDay;
    e.tradeDateReset = e.tradeDateText.empty() ? TimeOfDay{-1} : tradeDateReset;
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

// One evaluation: what it reads, the record it moves forward and the evaluation it writes.
class Run {
  public:
    Run(Evaluation& evaluation, const RuleSettings& ruleSettings, StoredValues& record,
        const std::string& accountName, const std::string& studyName)
        : result(evaluation),
          settings(ruleSettings),
          stored(record),
          notes(evaluation.notes),
          accountName_(accountName),
          studyName_(studyName) {}

    // The start of the Message Log lines, made on first use: most calls write no line.
    const std::string& linePrefix() {
        if (prefix_.empty()) {
            prefix_ = logPrefix(studyName_, accountName_);
        }
        return prefix_;
    }
    void log(const std::string& text) { result.logLines.push_back(linePrefix() + text); }
    // The evaluation stops here and the panel asks for an input instead.
    void needInput(const char* note) {
        result.needsInput = true;
        notes.add(note);
    }

    Evaluation& result;
    const RuleSettings& settings;
    StoredValues& stored;
    NoteWriter notes;

  private:
    const std::string& accountName_;
    const std::string& studyName_;
    std::string prefix_;
};

// The host's figures of the call, each usable or absent.
struct Figures {
    Reading cash;
    double open = 0;
    Reading closed;  // the chart symbol's cumulative closed-trade figure
    Reading daily;   // the chart symbol's profit or loss of the day
    double quantity = 0;
};

Figures cleanFigures(const AccountSnapshot& snapshot) {
    Figures f;
    f.cash = cleanReading(snapshot.accountBalance, snapshot.hasAccountBalance);
    f.open = isUsableAmount(snapshot.openProfitLoss) ? snapshot.openProfitLoss : 0.0;
    f.closed = cleanReading(snapshot.closedProfitLoss, snapshot.hasClosedProfitLoss);
    f.daily = cleanReading(snapshot.dailyProfitLoss, snapshot.hasDailyProfitLoss);
    f.quantity = snapshot.positionQuantity;
    return f;
}

// The trade day of the session clock, the time to its end and its label, made again only on
// another day or reset time. The wall clock repeats an hour when daylight saving ends: that
// never moves the account's day back or starts a day twice.
int64_t markTradeDay(Evaluation& result, const StoredValues& stored, const std::string& accountName,
                     SessionSeconds now, TimeOfDay reset) {
    int64_t today = tradeDayOf(now, reset);
    if (stored.initialised && stored.account == accountName) {
        today = tradeDayKeptThroughRepeat(now, reset, stored.tradeDay,
                                          result.clockSeen ? &result.latestNow : nullptr);
    }
    if (!result.clockSeen || now > result.latestNow) {
        result.clockSeen = true;
        result.latestNow = now;
    }
    result.secondsToReset = secondsToNextReset(now, reset);
    if (result.tradeDateText.empty() || result.tradeDateReset != reset ||
        result.tradeDateDay != today) {
        result.tradeDateText = tradeDateText(today, reset);
        result.tradeDateDay = today;
        result.tradeDateReset = reset;
    }
    return today;
}

// The setting the chart's trade days begin under.
SessionSetting sessionOf(const RuleSettings& settings, const AccountSnapshot& snapshot) {
    return {settings.sessionReset, snapshot.sessionZone};
}

// A record of another account, or one without a usable account size, is never worked on: the
// evaluation starts from a fresh one.
void takeRecordFor(StoredValues& stored, const RuleSettings& settings,
                   const std::string& accountName) {
    if (stored.account != accountName) {
        resetForAccount(stored, accountName);
    }
    if (stored.initialised && !(stored.accountSize > 0) && !(settings.accountSize > 0)) {
        resetForAccount(stored, accountName);
    }
}

// Without a cash balance the balance is a ledger: a base balance plus the change of the chart
// symbol's cumulative closed-trade figure since the base was set. False when there is nothing
// to base it on.
bool ledgerBalance(Run& run, const Figures& f, bool newEntry, double& balance) {
    StoredValues& stored = run.stored;
    const double entered = run.settings.sessionStartBalanceToday;
    if (!stored.ledgerInitialised) {
        double base = run.settings.accountSize;
        if (entered > 0) {
            base = f.daily.value + entered;
        } else if (stored.initialised) {
            base = stored.lastBalance;
        }
        if (!(base > 0)) {
            run.needInput(kNoBalanceSourceNote);
            return false;
        }
        stored.ledgerInitialised = true;
        stored.ledgerBase = base;
        stored.ledgerCumulative = f.closed.value;
    } else if (newEntry) {
        stored.ledgerBase = f.daily.value + entered;
        stored.ledgerCumulative = f.closed.value;
    } else if (f.closed.present && f.closed.value == 0 && stored.initialised) {
        // A cumulative figure that produced the last balance and is now 0 was cleared.
        const double lastCumulative =
            (stored.lastBalance - stored.ledgerBase) + stored.ledgerCumulative;
        if (!nearlyEqual(lastCumulative, 0)) {
            stored.ledgerBase = stored.lastBalance;
            stored.ledgerCumulative = 0;
            run.log("Trade statistics were cleared | balance continues from " +
                    formatMoney(stored.lastBalance));
        }
    }
    balance = (f.closed.value - stored.ledgerCumulative) + stored.ledgerBase;
    return true;
}

// The first evaluation of an account: its size, the day's start balance (entered, from the
// symbol's day figure, or estimated as the balance now) and the peaks a trailing floor starts
// from. False when neither a size nor a balance is known.
bool startAccount(Run& run, const Figures& f, int64_t today, const SessionSetting& session,
                  double balance, double equity, SessionSeconds now) {
    const RuleSettings& settings = run.settings;
    StoredValues& stored = run.stored;
    if (!(settings.accountSize > 0) && !(balance > 0)) {
        run.needInput(kNoBalanceNote);
        return false;
    }
    stored.initialised = true;
    stored.tradeDay = today;
    stored.session = session;
    stored.accountSize = settings.accountSize > 0 ? settings.accountSize : balance;
    stored.accountSizeFromBalance = !(settings.accountSize > 0);

    const double entered = settings.sessionStartBalanceToday;
    if (entered > 0) {
        stored.sessionStartBalance = entered;
        stored.sessionStartSource = SessionStartSource::Entered;
        stored.manualStartBalance = entered;
    } else if (f.daily.present) {
        stored.sessionStartBalance = balance - f.daily.value;
        stored.sessionStartSource = SessionStartSource::DayFigure;
    } else {
        stored.sessionStartBalance = balance;
        stored.sessionStartSource = SessionStartSource::Estimated;
    }
    stored.sessionStartEquity =
        equity > stored.sessionStartBalance ? equity : stored.sessionStartBalance;
    stored.lastAt = now.value;
    if (entered > 0) {
        stored.manualDay = today;
    }

    // Peaks the source's other charts reached are kept.
    const double earlierEquity = stored.highestEquity;
    const double earlierClose = stored.highestClose;
    const double h =
        settings.highestBalanceSoFar > 0 ? settings.highestBalanceSoFar : stored.accountSize;
    double highest = h;
    if (equity > highest) {
        highest = equity;
    }
    if (balance > highest) {
        highest = balance;
    }
    stored.highestEquity = highest > earlierEquity ? highest : earlierEquity;
    stored.highestClose = stored.sessionStartBalance > h ? stored.sessionStartBalance : h;
    if (earlierClose > stored.highestClose) {
        stored.highestClose = earlierClose;
    }
    stored.lastBalance = balance;

    const bool estimated = stored.sessionStartSource == SessionStartSource::Estimated;
    run.log("Started for trade date " + run.result.tradeDateText + " | session start balance " +
            formatMoney(stored.sessionStartBalance) + (estimated ? " (estimated)" : "") +
            " | account size " + formatMoney(stored.accountSize));
    return true;
}

// A size entered later replaces the stored one; a setting of 0 keeps it.
void followAccountSize(Run& run) {
    const double size = run.settings.accountSize;
    StoredValues& stored = run.stored;
    if (size > 0 && std::fabs(size - stored.accountSize) > kFigureTolerance) {
        run.log("Account size changed from " + formatMoney(stored.accountSize) + " to " +
                formatMoney(size));
        stored.accountSize = size;
        stored.accountSizeFromBalance = false;
    }
}

// A day closed counts toward the minimum of trading days when it was traded, and its profit may
// be the best day. Each day is closed once for the account: a day at or before the last one
// closed (by this chart or another of its source and session, on any clock) is not again.
void closeCountedDay(Run& run, int64_t closedDay, double profit) {
    StoredValues& stored = run.stored;
    if (!targetsOn(run.settings) || closedDay <= stored.countedThrough) {
        return;
    }
    stored.countedThrough = closedDay;
    if (stored.tradedToday) {
        if (stored.tradingDaysCounted < kMostCountedDays) {
            ++stored.tradingDaysCounted;
        }
        if (profit > stored.bestDay) {
            stored.bestDay = profit;
        }
    }
    const int32_t days = run.settings.tradingDaysSoFar + stored.tradingDaysCounted;
    run.log("Day closed " + tradeDateText(closedDay, run.settings.sessionReset) + " | profit " +
            formatMoney(profit) + " | trading days " + std::to_string(days));
}

// What this evaluation saw trade since the chart's last one.
struct TradeSeen {
    bool entry = false;         // a position opened, added to or turned
    bool fill = false;          // any change of the position
    bool closedUnseen = false;  // the balance moved by a trade of no position the chart shows
};

// A move of the balance belongs to the chart's last fill until it comes (the trading service
// may report it a call later); one with no fill waiting is a trade of another symbol. At the
// chart's first evaluation (a restart, a chart added) only a balance moved from the last one of
// the day's record while the chart is flat tells a closed trade: a position open then may have
// been opened on an earlier day, and counts no entry.
TradeSeen tradeSeen(TradeWatch& w, double quantity, double balance, const double* recordLast) {
    TradeSeen seen;
    if (!w.seen) {
        seen.closedUnseen =
            recordLast != nullptr && quantity == 0 && std::fabs(balance - *recordLast) >= kCent;
    } else {
        const double before = w.quantity;
        const bool moved = std::fabs(balance - w.balance) >= kCent;
        seen.fill = quantity != before;
        seen.entry = seen.fill && quantity != 0 &&
                     (before == 0 || (quantity > 0) != (before > 0) ||
                      std::fabs(quantity) > std::fabs(before));
        if (seen.fill) {
            w.fillAwaitsBalance = !moved;
        } else if (moved) {
            seen.closedUnseen = !w.fillAwaitsBalance;
            w.fillAwaitsBalance = false;
        }
    }
    w = TradeWatch{true, quantity, balance, w.fillAwaitsBalance};
    return seen;
}

// A trade day counts toward the minimum of trading days as input 32 says: by an entry, by any
// fill, or (as before the choice) by a balance a cent from the day's start or an open position.
// A closed trade of another symbol counts under the first two.
void markTradedToday(Run& run, const Figures& f, double balance, const double* recordLast) {
    StoredValues& stored = run.stored;
    const TradeSeen seen = tradeSeen(run.result.tradeWatch, f.quantity, balance, recordLast);
    if (stored.tradedToday) {
        return;
    }
    switch (run.settings.tradingDayCount) {
        case TradingDayCount::Entry:
            stored.tradedToday = seen.entry || seen.closedUnseen;
            break;
        case TradingDayCount::AnyFill:
            stored.tradedToday = seen.fill || seen.closedUnseen;
            break;
        case TradingDayCount::ClosedOrOpen:
            stored.tradedToday =
                std::fabs(balance - stored.sessionStartBalance) >= kCent || f.quantity != 0;
            break;
    }
}

// The start of a day this chart did not see begin (its first evaluation, or a clock that went
// back past the record's day): the day's figure of the chart symbol when there is one, else the
// higher of the last balance seen and the balance now, estimated when they differ (a loss made
// while no chart watched must not vanish).
void startUnseenDay(StoredValues& stored, const Figures& f, double balance, double equity) {
    if (f.daily.present) {
        stored.sessionStartBalance = balance - f.daily.value;
        stored.sessionStartSource = SessionStartSource::DayFigure;
    } else if (stored.lastBalance > balance && !nearlyEqual(stored.lastBalance, balance)) {
        stored.sessionStartBalance = stored.lastBalance;
        stored.sessionStartSource = SessionStartSource::Estimated;
    } else {
        stored.sessionStartBalance = balance;
        stored.sessionStartSource = SessionStartSource::RollOver;
    }
    stored.sessionStartEquity =
        equity > stored.sessionStartBalance ? equity : stored.sessionStartBalance;
}

void clearToldOfDay(StoredValues& stored) {
    forgetToldToday(stored);
    stored.tradedToday = false;
}

// A new trade day: the last balance seen closed the old one (the latest any chart of the group
// saw), and the new one starts from this call's balance and equity with no level told yet.
void rollOverTradeDay(Run& run, const Figures& f, int64_t today, const SessionSetting& session,
                      double balance, double equity, bool unseen) {
    StoredValues& stored = run.stored;
    if (stored.lastBalance > stored.highestClose) {
        stored.highestClose = stored.lastBalance;
    }
    const int64_t oldTradeDay = stored.tradeDay;
    const double closedDayProfit = stored.lastBalance - stored.sessionStartBalance;
    closeCountedDay(run, oldTradeDay, closedDayProfit);
    stored.tradeDay = today;
    stored.session = session;
    stored.closeAt = stored.lastAt;
    if (unseen) {
        startUnseenDay(stored, f, balance, equity);
    } else {
        stored.sessionStartBalance = balance;
        stored.sessionStartEquity = equity;
        stored.sessionStartSource = SessionStartSource::RollOver;
    }
    clearToldOfDay(stored);
    const bool estimated = stored.sessionStartSource == SessionStartSource::Estimated;
    run.log("New session " + run.result.tradeDateText + " | start balance " +
            formatMoney(stored.sessionStartBalance) + (estimated ? " (estimated)" : "") +
            " | highest close " + formatMoney(stored.highestClose) +
            (today > oldTradeDay + 1 ? " | closing balance taken from the last session seen" : ""));
}

// A record of a later trade day than this chart's clock (a clock behind, or set back): the
// chart keeps to its own day, told once, and neither starts a session nor closes a day; its saves
// leave the later day in the file as it is.
void keepApart(Run& run, const Figures& f, int64_t today, const SessionSetting& session,
               double balance, double equity, const SavedRecordSource* saved) {
    StoredValues& stored = run.stored;
    const int64_t ahead = stored.tradeDay;
    if (run.result.apartDayTold != ahead) {
        run.result.apartDayTold = ahead;
        run.log("State file holds trade date " + tradeDateText(ahead, run.settings.sessionReset) +
                ", ahead of this chart's clock (" + run.result.tradeDateText + "): kept apart");
    }
    // The chart's own day, kept beside the later one in the file, goes on as it was.
    std::vector<StoredValues> groups;
    readSavedGroups(saved, stored, groups);
    for (const StoredValues& file : groups) {
        if (file.initialised && sameGroup(file, stored) && file.tradeDay == today) {
            stored = file;
            stored.dayAheadSeen = ahead;
            return;
        }
    }
    stored.dayAheadSeen = ahead;
    stored.tradeDay = today;
    stored.session = session;
    startUnseenDay(stored, f, balance, equity);
    clearToldOfDay(stored);
}

// At a new trade day: what the other charts know first, then the day another chart of the group
// started is joined (this chart's own last day closed into it), or the day is started here.
void beginTradeDay(Run& run, const Figures& f, int64_t today, const SessionSetting& session,
                   double balance, double equity, bool unseen, const SavedRecordSource* saved) {
    StoredValues& stored = run.stored;
    std::vector<StoredValues> groups;
    readSavedGroups(saved, stored, groups);
    // A later day of its own group that this chart missed is the day to close.
    for (const StoredValues& file : groups) {
        if (sameGroup(file, stored) && file.tradeDay > stored.tradeDay && file.tradeDay < today) {
            mergeStoredValues(stored, file);
        }
    }
    foldGroups(stored, groups);
    takeLastClose(stored, groups);
    const StoredValues* started = startedDayOf(groups, stored, today);
    if (started == nullptr) {
        rollOverTradeDay(run, f, today, session, balance, equity, unseen);
        return;
    }
    // Another chart started the day already: this one joins it, and the close it saw last counts
    // when it saw it after the balance the day was started from.
    const double lastSeen = stored.lastBalance;
    const int64_t lastSeenAt = stored.lastAt;
    closeCountedDay(run, stored.tradeDay, stored.lastBalance - stored.sessionStartBalance);
    takeDayFrom(stored, *started);
    if (lastSeenAt > started->closeAt && lastSeen > stored.highestClose) {
        stored.highestClose = lastSeen;
    }
    foldGroups(stored, groups);
}

// A start balance entered for today overrides the one the day started with.
void applyEnteredStartBalance(Run& run) {
    const double entered = run.settings.sessionStartBalanceToday;
    StoredValues& stored = run.stored;
    stored.sessionStartBalance = entered;
    if (!(stored.sessionStartEquity > entered)) {
        stored.sessionStartEquity = entered;
    }
    stored.sessionStartSource = SessionStartSource::Entered;
    stored.manualStartBalance = entered;
    stored.manualDay = stored.tradeDay;
    run.log("Session start balance entered: " + formatMoney(entered));
}

// The peaks a trailing floor follows: the highest equity, the highest close (raised at the
// roll-over) and a highest balance entered for an evaluation already under way.
void followPeaks(Run& run, double balance, double equity, SessionSeconds now) {
    StoredValues& stored = run.stored;
    const double highestSoFar = run.settings.highestBalanceSoFar;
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
    stored.lastAt = now.value;
}

void addNotes(Run& run) {
    if (run.stored.sessionStartSource == SessionStartSource::Estimated) {
        run.notes.add(kEstimatedNote);
    }
    if (run.stored.accountSizeFromBalance) {
        run.notes.add(kSizeFromBalanceNote);
    }
    if (anyRuleAt(run.result, AlertLevel::BREACHED)) {
        run.notes.add(kReadOnlyNote);
    }
}

// Who this chart is in the account's file.
ChartGroup groupOf(const RuleSettings& settings, const AccountSnapshot& snapshot,
                   const Figures& f) {
    ChartGroup group;
    // A balance built from the chart symbol's trades is this chart's alone.
    group.source = f.cash.present ? 0 : (snapshot.chartNumber > 0 ? snapshot.chartNumber : 1);
    group.session = sessionOf(settings, snapshot);
    group.ruleKeys = settings.ruleKeysKnown ? settings.ruleKeys : ruleKeysOf(settings);
    return group;
}

// A start balance entered but not applied yet: one that differs from the last applied, or the
// same value entered again after the input was set back to 0. One applied on an earlier day is
// never applied again on a later one.
bool enteredAnew(const StoredValues& stored, double entered, bool enteredAgain) {
    return entered > 0 &&
           (std::fabs(entered - stored.manualStartBalance) > kFigureTolerance || enteredAgain);
}

// The session start balance input of this evaluation.
struct StartEntry {
    double entered = 0;
    bool again = false;  // entered again after the input was 0 at the last evaluation
    bool anew = false;   // not applied yet, as the record stood before the day moved
};

StartEntry readStartEntry(Run& run) {
    StartEntry entry;
    entry.entered = run.settings.sessionStartBalanceToday;
    entry.again = run.result.lastEnteredStart == 0;
    run.result.lastEnteredStart = entry.entered;
    entry.anew = enteredAnew(run.stored, entry.entered, entry.again);
    return entry;
}

// The cash balance, or without one the ledger's; false when the ledger has nothing to start from.
bool balanceOf(Run& run, const Figures& f, const StartEntry& entry, double& balance) {
    balance = f.cash.value;
    if (f.cash.present) {
        run.stored.ledgerInitialised = false;
        return true;
    }
    return ledgerBalance(run, f, entry.anew, balance);
}

// The record brought to today: the account started at its first evaluation, else its size
// followed, a day ahead kept apart or a new day begun, and a start balance entered for today
// applied. False when the first evaluation has neither a size nor a balance.
bool bringToToday(Run& run, const Figures& f, int64_t today, const SessionSetting& session,
                  double balance, double equity, SessionSeconds now, bool unseen,
                  const StartEntry& entry, const SavedRecordSource* saved) {
    StoredValues& stored = run.stored;
    if (!stored.initialised) {
        return startAccount(run, f, today, session, balance, equity, now);
    }
    followAccountSize(run);
    if (today < stored.tradeDay) {
        keepApart(run, f, today, session, balance, equity, saved);
    } else if (today > stored.tradeDay) {
        beginTradeDay(run, f, today, session, balance, equity, unseen, saved);
    }
    if (entry.anew && enteredAnew(stored, entry.entered, entry.again)) {
        applyEnteredStartBalance(run);
    }
    return true;
}

// The targets' first reaching, and every new level or target this chart tells that no other
// chart on the account told already today.
void tellNews(Run& run, const SavedRecordSource* saved) {
    Evaluation& result = run.result;
    StoredValues& stored = run.stored;
    if (result.rules.target.reached && stored.reachedDay == 0) {
        // The moment stays when the profit later falls short again.
        stored.reachedDay = stored.tradeDay;
        result.rules.target.reachedDay = stored.tradeDay;
    }
    const Telling telling = tellingOf(run.settings);
    if (hasNewLevel(result, stored, telling)) {
        takeReportedLevels(stored, saved);
        if (hasNewLevel(result, stored, telling)) {
            reportNewLevels(result, stored, run.linePrefix(), telling);
        }
    }
}

}  // namespace

void evaluateRulesInto(Evaluation& result, const RuleSettings& settings, StoredValues& stored,
                       const AccountSnapshot& snapshot, const std::string& accountName,
                       const std::string& studyName, const SavedRecordSource* saved) {
    const bool unseen = !result.clockSeen;  // this chart's first evaluation
    startAfresh(result);
    Run run(result, settings, stored, accountName, studyName);
    const Figures f = cleanFigures(snapshot);
    const SessionSeconds now = snapshot.now;
    takeRecordFor(stored, settings, accountName);
    // The chart's own group first: the trade day is read against its record's day, and what
    // changes is measured against the group's values. A record that became another group's is
    // saved at once, so the group is in the file.
    const ChartGroup group = groupOf(settings, snapshot, f);
    const bool otherGroup = stored.source != group.source || stored.session != group.session ||
                            stored.ruleKeys != group.ruleKeys;
    if (otherGroup) {
        takeGroup(stored, group, tradeDayOf(now, settings.sessionReset), saved);
    }
    const StoredValues before = stored;
    const int64_t today = markTradeDay(result, stored, accountName, now, settings.sessionReset);

    result.fromChartSymbol = !f.cash.present;
    const StartEntry entry = readStartEntry(run);
    double balance = 0;
    if (!balanceOf(run, f, entry, balance)) {
        return;
    }
    const double equity = balance + f.open;
    if (!bringToToday(run, f, today, sessionOf(settings, snapshot), balance, equity, now, unseen,
                      entry, saved)) {
        return;
    }
    if (targetsOn(settings)) {
        // The record's last balance, when it was of today.
        const bool sameDay = before.initialised && before.tradeDay == stored.tradeDay;
        markTradedToday(run, f, balance, sameDay ? &before.lastBalance : nullptr);
    }
    followPeaks(run, balance, equity, now);
    evaluateLimits(settings, stored, balance, f.open, equity, result);
    tellNews(run, saved);
    addNotes(run);

    // Figures the floors or the next session depend on are saved at once, figures that merely
    // follow the market within 5 seconds.
    const SaveUrgency urgency =
        otherGroup && stored.initialised ? SaveUrgency::AtOnce : saveUrgency(before, stored);
    result.saveNow = urgency == SaveUrgency::AtOnce;
    result.changed = urgency != SaveUrgency::None;
}

Evaluation evaluateRules(const RuleSettings& settings, StoredValues& stored,
                         const AccountSnapshot& snapshot, const std::string& accountName,
                         const std::string& studyName, const SavedRecordSource* saved) {
    Evaluation result;
    evaluateRulesInto(result, settings, stored, snapshot, accountName, studyName, saved);
    return result;
}

}  // namespace korvel::veskar
