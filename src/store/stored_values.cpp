#include "store/stored_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "interface/vocabulary.h"
#include "settings/rule_record.h"

namespace korvel::veskar {

namespace {

// Which charts on the account share a value, and so how a merge treats another record's.
enum class Share {
    Account,   // the reset count: a record with more resets replaces the other whole
    Group,     // the group's own: who it is (source, session, rule settings), its set-up, ledger
    Entry,     // the entered start balance and its day: the later day's pair
    Source,    // the peaks: the higher, among charts of one balance source
    Day,       // the day and its start: a later day's; on the same day see mergeDayStart
    Observed,  // the last balance and its time: a later day's; on the same day the later seen
    DayFlag,   // today's trade: a later day's; on the same day set when either has it
    Counts,    // the days counted and the best day: the record counted further (mergeCounts)
    Report,    // a level or target raise told today, under the rule's settings: the higher
    Ever       // the target told, under the target's settings: set when either has it
};

// When a change of a value is saved.
enum class SaveClass {
    AtOnce,
    Paced,
    WithOthers  // changes only together with a value saved at once
};

// Where an entry's value lives in the record.
template <auto Member>
struct Field {
    static auto& of(StoredValues& values) { return values.*Member; }
    static const auto& of(const StoredValues& values) { return values.*Member; }
};

// A rule's value in one of the record's per-rule lists.
template <auto Member, RuleId Rule>
struct RuleField {
    static auto& of(StoredValues& values) { return (values.*Member)[Rule]; }
    static const auto& of(const StoredValues& values) { return (values.*Member)[Rule]; }
};

// What every text form shares: comparing, ordering and copying the value.
template <typename F>
struct Compared {
    static bool same(const StoredValues& a, const StoredValues& b) { return F::of(a) == F::of(b); }
    static bool above(const StoredValues& a, const StoredValues& b) { return F::of(a) > F::of(b); }
    static void copy(StoredValues& to, const StoredValues& from) { F::of(to) = F::of(from); }
};

template <typename F>
struct Text : Compared<F> {
    static std::string write(const StoredValues& values) { return escapeStoredText(F::of(values)); }
    static bool read(std::string_view text, StoredValues& values) {
        return unescapeStoredText(text, F::of(values));
    }
};

template <typename F>
struct Flag : Compared<F> {
    static std::string write(const StoredValues& values) { return F::of(values) ? "1" : "0"; }
    static bool read(std::string_view text, StoredValues& values) {
        return parseStoredFlag(text, F::of(values));
    }
};

// A whole number the load takes from Minimum to Maximum; a save writes one beyond at the end
// it passed, so the file always reads back.
template <typename F, int64_t Minimum, int64_t Maximum>
struct Whole : Compared<F> {
    static std::string write(const StoredValues& values) {
        return storedIntegerText(std::clamp(static_cast<int64_t>(F::of(values)), Minimum, Maximum));
    }
    static bool read(std::string_view text, StoredValues& values) {
        int64_t value = 0;
        if (!parseStoredInteger(text, Minimum, Maximum, value)) {
            return false;
        }
        F::of(values) = static_cast<std::remove_cvref_t<decltype(F::of(values))>>(value);
        return true;
    }
};

// A figure of at most Most whole units either way; a save writes a finite one beyond at its
// bound (a figure without a text at all, NaN or infinite, is written as 0).
template <typename F, int64_t Most>
struct Money : Compared<F> {
    static std::string write(const StoredValues& values) {
        constexpr auto kMost = static_cast<double>(Most);
        const double value = F::of(values);
        return formatMicroUnits(std::isfinite(value) ? std::clamp(value, -kMost, kMost) : value);
    }
    static bool read(std::string_view text, StoredValues& values) {
        return parseMicroUnits(text, Most * kMicroUnitsPerUnit, F::of(values));
    }
    // Within the file's resolution; a NaN differs from everything.
    static bool same(const StoredValues& a, const StoredValues& b) {
        return F::of(a) == F::of(b) || nearlyEqual(F::of(a), F::of(b));
    }
};

// The session setting as "<reset seconds>,<zone index>".
template <typename F>
struct Session : Compared<F> {
    static std::string write(const StoredValues& values) {
        return storedIntegerText(F::of(values).reset.seconds) + "," +
               storedIntegerText(F::of(values).zone);
    }
    static bool read(std::string_view text, StoredValues& values) {
        const size_t comma = text.find(',');
        int64_t seconds = 0;
        int64_t zone = 0;
        if (comma == std::string_view::npos ||
            !parseStoredInteger(text.substr(0, comma), 0, kSecondsPerDay - 1, seconds) ||
            !parseStoredInteger(text.substr(comma + 1), 0,
                                static_cast<int64_t>(zoneRuleTable.size()) - 1, zone)) {
            return false;
        }
        F::of(values) = {TimeOfDay{static_cast<int32_t>(seconds)}, static_cast<int32_t>(zone)};
        return true;
    }
};

// A day that is set once: the first of two stands.
template <typename F>
struct FirstDay : Whole<F, -100000000, 100000000> {
    static bool above(const StoredValues& a, const StoredValues& b) {
        return F::of(a) != 0 && (F::of(b) == 0 || F::of(a) < F::of(b));
    }
};

// The format's version: always written as 1, and a file of another version is not read.
struct Version {
    static std::string write(const StoredValues&) { return "1"; }
    static bool read(std::string_view text, StoredValues&) {
        int64_t version = 0;
        return parseStoredInteger(text, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max(), version) &&
               version == 1;
    }
    static bool same(const StoredValues&, const StoredValues&) { return true; }
    static bool above(const StoredValues&, const StoredValues&) { return false; }
    static void copy(StoredValues&, const StoredValues&) {}
};

const StoredValues& defaultValues() {
    static const StoredValues defaults{};
    return defaults;
}

// An optional value is left out at its default; a form may say what its default is.
template <typename Form>
bool formAtDefault(const StoredValues& values) {
    if constexpr (requires { Form::atDefault(values); }) {
        return Form::atDefault(values);
    } else {
        return Form::same(values, defaultValues());
    }
}

template <typename Form>
void formAbsent(StoredValues& values) {
    if constexpr (requires { Form::absent(values); }) {
        Form::absent(values);
    }
}

// Required: in every file. Optional: left out at its default. Shared: as optional, and written
// only into a file that several charts write (the times that tell their observations apart); a
// chart alone keeps them to itself, so its file stays as earlier builds wrote it.
enum class Kept { Required, Optional, Shared };

struct StoredEntry {
    std::string_view key;
    Share share;
    SaveClass save;
    Kept kept;
    RuleId rule;  // the rule a report or key is of
    std::string (*write)(const StoredValues& values);
    bool (*read)(std::string_view text, StoredValues& values);
    bool (*same)(const StoredValues& a, const StoredValues& b);
    bool (*above)(const StoredValues& a, const StoredValues& b);  // a's value above b's
    void (*copy)(StoredValues& to, const StoredValues& from);
    bool (*atDefault)(const StoredValues& values);
    void (*absent)(StoredValues& values);  // what a missing optional entry reads as
};

template <typename Form>
constexpr StoredEntry entry(std::string_view key, Share share, SaveClass save, Kept kept,
                            RuleId rule = RuleId::DailyLoss) {
    return {key,
            share,
            save,
            kept,
            rule,
            &Form::write,
            &Form::read,
            &Form::same,
            &Form::above,
            &Form::copy,
            &formAtDefault<Form>,
            &formAbsent<Form>};
}

using S = StoredValues;
using H = Share;
using C = SaveClass;
constexpr Kept kReq = Kept::Required;
constexpr Kept kOpt = Kept::Optional;
constexpr Kept kShared = Kept::Shared;
constexpr RuleId kTarget = RuleId::Target;
constexpr int64_t kBalance = kMostStoredBalance;
constexpr int64_t kWithProfit = kMostStoredWithProfit;

// A rule's key: the stem of its record and a suffix ("rdd" and 'a': "rdda"; '\0' for none).
struct RuleKeyText {
    std::array<char, 8> text{};
    size_t size = 0;
    constexpr std::string_view view() const { return {text.data(), size}; }
};

template <RuleId Rule, char Suffix>
inline constexpr RuleKeyText kRuleKey = [] {
    RuleKeyText key;
    for (const char* c = ruleRecord(Rule).storedStem; *c != '\0'; ++c) {
        key.text[key.size++] = *c;
    }
    if (Suffix != '\0') {
        key.text[key.size++] = Suffix;
    }
    return key;
}();

// The entries of a rule: the highest level told today, in every file for the rules of the first
// format; how far its alert and its line stay below that level; its settings' fingerprint.
template <RuleId Rule>
constexpr StoredEntry levelEntry() {
    return entry<Whole<RuleField<&S::levelAlerted, Rule>, 0, 3>>(
        kRuleKey<Rule, '\0'>.view(), H::Report, C::AtOnce,
        ruleRecord(Rule).levelRequired ? kReq : kOpt, Rule);
}

template <RuleId Rule>
constexpr StoredEntry alertShortEntry() {
    return entry<Whole<RuleField<&S::alertShort, Rule>, 0, 3>>(kRuleKey<Rule, 'a'>.view(),
                                                               H::Report, C::AtOnce, kOpt, Rule);
}

template <RuleId Rule>
constexpr StoredEntry lineShortEntry() {
    return entry<Whole<RuleField<&S::lineShort, Rule>, 0, 3>>(kRuleKey<Rule, 'l'>.view(), H::Report,
                                                              C::AtOnce, kOpt, Rule);
}

template <RuleId Rule>
constexpr StoredEntry settingsKeyEntry() {
    return entry<Whole<RuleField<&S::ruleKeys, Rule>, 0, 4294967295>>(
        kRuleKey<Rule, 'k'>.view(), H::Group, C::WithOthers, kOpt, Rule);
}

constexpr size_t kLevelRules = [] {
    size_t count = 0;
    for (const RuleId rule : kRuleIds) {
        count += ruleRecord(rule).levels ? 1 : 0;
    }
    return count;
}();

// The entries made by Make for each rule (only the rules with levels when LevelsOnly), in the
// rules' order: EachGives of them for each.
template <size_t Count, size_t EachGives, bool LevelsOnly, typename Make>
consteval std::array<StoredEntry, Count> ruleEntries(Make make) {
    std::array<StoredEntry, Count> out{};
    size_t next = 0;
    forEachRule([&]<RuleId Rule>() {
        if (!LevelsOnly || ruleRecord(Rule).levels) {
            const std::array<StoredEntry, EachGives> made = make.template operator()<Rule>();
            for (const StoredEntry& e : made) {
                out[next++] = e;
            }
        }
    });
    if (next != Count) {
        throw "the rules gave another number of entries";
    }
    return out;
}

constexpr std::array<StoredEntry, kLevelRules> kLevelEntries =
    ruleEntries<kLevelRules, 1, true>([]<RuleId R>() { return std::array{levelEntry<R>()}; });
constexpr std::array<StoredEntry, 2 * kLevelRules> kShortEntries =
    ruleEntries<2 * kLevelRules, 2, true>([]<RuleId R>() {
        return std::array{alertShortEntry<R>(), lineShortEntry<R>()};
    });
constexpr std::array<StoredEntry, kRuleCount> kSettingsKeyEntries =
    ruleEntries<kRuleCount, 1, false>([]<RuleId R>() { return std::array{settingsKeyEntry<R>()}; });

template <size_t... N>
consteval std::array<StoredEntry, (N + ...)> joined(const std::array<StoredEntry, N>&... parts) {
    std::array<StoredEntry, (N + ...)> out{};
    size_t next = 0;
    const auto append = [&](const auto& part) {
        for (const StoredEntry& e : part) {
            out[next++] = e;
        }
    };
    (append(parts), ...);
    return out;
}

// The file, in its order: the entries of the first format (the rules' levels last), then the
// optional ones, each written only away from its default; whether an entry must be in every file
// is its own (kept). A flag's higher value is "set".
constexpr auto kEntries = joined(
    std::array{
        entry<Version>("v", H::Group, C::WithOthers, kReq),
        entry<Text<Field<&S::account>>>("acc", H::Group, C::AtOnce, kReq),
        entry<Flag<Field<&S::initialised>>>("init", H::Group, C::AtOnce, kReq),
        entry<Whole<Field<&S::tradeDay>, -100000000, 100000000>>("day", H::Day, C::AtOnce, kReq),
        entry<Money<Field<&S::accountSize>, kBalance>>("size", H::Group, C::AtOnce, kReq),
        entry<Flag<Field<&S::accountSizeFromBalance>>>("sizebal", H::Group, C::WithOthers, kReq),
        entry<Money<Field<&S::sessionStartBalance>, kBalance>>("dsb", H::Day, C::AtOnce, kReq),
        entry<Money<Field<&S::sessionStartEquity>, kWithProfit>>("dse", H::Day, C::Paced, kReq),
        entry<Whole<Field<&S::sessionStartSource>, 0, 3>>("dss", H::Day, C::WithOthers, kReq),
        entry<Money<Field<&S::manualStartBalance>, kBalance>>("manual", H::Entry, C::Paced, kReq),
        entry<Money<Field<&S::highestEquity>, kWithProfit>>("heq", H::Source, C::Paced, kReq),
        entry<Money<Field<&S::highestClose>, kBalance>>("hcl", H::Source, C::AtOnce, kReq),
        entry<Money<Field<&S::lastBalance>, kBalance>>("last", H::Observed, C::Paced, kReq),
        entry<Flag<Field<&S::ledgerInitialised>>>("ledinit", H::Group, C::AtOnce, kReq),
        entry<Money<Field<&S::ledgerBase>, kBalance>>("ledbase", H::Group, C::AtOnce, kReq),
        entry<Money<Field<&S::ledgerCumulative>, kBalance>>("ledcum", H::Group, C::AtOnce, kReq),
    },
    kLevelEntries,
    std::array{
        entry<Whole<Field<&S::resetCount>, 0, kMostResets>>("resets", H::Account, C::AtOnce, kOpt),
        entry<Whole<Field<&S::tradingDaysCounted>, 0, kMostCountedDays>>("tdays", H::Counts,
                                                                         C::AtOnce, kOpt),
        entry<Flag<Field<&S::tradedToday>>>("tday", H::DayFlag, C::AtOnce, kOpt),
        entry<Money<Field<&S::bestDay>, kWithProfit>>("best", H::Counts, C::AtOnce, kOpt),
        entry<Flag<Field<&S::targetAlerted>>>("tgt", H::Ever, C::AtOnce, kOpt, kTarget),
        entry<Flag<Field<&S::raiseAlertedToday>>>("tgr", H::Report, C::AtOnce, kOpt, kTarget),
        // Set with the trade day, and saved with it.
        entry<Session<Field<&S::session>>>("reset", H::Group, C::WithOthers, kOpt),
    },
    kShortEntries,
    std::array{
        // Every call sees the balance again: its time is saved with the balance.
        entry<Whole<Field<&S::lastAt>, -kMostSessionSeconds, kMostSessionSeconds>>(
            "lat", H::Observed, C::WithOthers, kShared),
        entry<Whole<Field<&S::closeAt>, -kMostSessionSeconds, kMostSessionSeconds>>(
            "cat", H::Day, C::WithOthers, kShared),
        entry<Whole<Field<&S::manualDay>, -100000000, 100000000>>("mday", H::Entry, C::WithOthers,
                                                                  kOpt),
        entry<Whole<Field<&S::countedThrough>, -100000000, 100000000>>("tcd", H::Counts, C::AtOnce,
                                                                       kOpt),
        entry<Whole<Field<&S::source>, 0, 2147483647>>("src", H::Group, C::WithOthers, kOpt),
    },
    kSettingsKeyEntries,
    std::array{
        entry<FirstDay<Field<&S::reachedDay>>>("trd", H::Ever, C::AtOnce, kOpt, kTarget),
    });

constexpr size_t kEntryCount = kEntries.size();

// The entry of a key, or kEntryCount.
size_t entryOf(std::string_view key) {
    for (size_t i = 0; i < kEntryCount; ++i) {
        if (kEntries[i].key == key) {
            return i;
        }
    }
    return kEntryCount;
}

// How two records of one account stand to each other.
struct Relation {
    bool sameGroup;    // one group's copies: the file's and the chart's own
    bool sameSource;   // one balance source
    bool sameSession;  // and one session setting
    bool laterDay;     // the other's day is later, and it is the same group's
    bool sameDay;      // the same trade day under the same session setting
};

Relation relationOf(const StoredValues& own, const StoredValues& other, bool sameGroup) {
    Relation r{};
    r.sameGroup = sameGroup;
    r.sameSource = own.source == other.source;
    r.sameSession = r.sameSource && own.session == other.session;
    r.laterDay = sameGroup && other.tradeDay > own.tradeDay;
    r.sameDay = r.sameSession && other.tradeDay == own.tradeDay;
    return r;
}

// A report is the same report for charts whose rule settings are the same, on the same trade
// day, and of the same session setting where the rule's record says so (the daily loss and a
// target raise; not the floor).
bool sharesReport(RuleId rule, const Relation& r, const StoredValues& own,
                  const StoredValues& other) {
    if (!r.sameSource || own.tradeDay != other.tradeDay ||
        own.ruleKeys[rule] != other.ruleKeys[rule]) {
        return false;
    }
    return !ruleRecord(rule).toldPerSession || r.sameSession;
}

// The day's start: an entered start balance over one the day began with, else the higher (the
// one that makes a loss count sooner); the equity baseline the higher of both.
void mergeDayStart(StoredValues& own, const StoredValues& other) {
    const bool ownEntered = own.sessionStartSource == SessionStartSource::Entered;
    const bool otherEntered = other.sessionStartSource == SessionStartSource::Entered;
    if (otherEntered != ownEntered ? otherEntered
                                   : other.sessionStartBalance > own.sessionStartBalance) {
        own.sessionStartBalance = other.sessionStartBalance;
        own.sessionStartSource = other.sessionStartSource;
    }
    if (other.sessionStartEquity > own.sessionStartEquity) {
        own.sessionStartEquity = other.sessionStartEquity;
    }
}

}  // namespace

bool seenLater(const StoredValues& other, const StoredValues& own) {
    if (other.lastAt != 0 && own.lastAt != 0) {
        return other.lastAt > own.lastAt;
    }
    return other.lastBalance > own.lastBalance;
}

namespace {

// The higher alert and the higher line of a rule, each.
void mergeTold(StoredValues& own, const StoredValues& other, RuleId rule) {
    const auto higher = [&](Told how) {
        const int32_t a = toldLevel(own, rule, how);
        const int32_t b = toldLevel(other, rule, how);
        return a > b ? a : b;
    };
    setToldLevels(own, rule, higher(Told::Alert), higher(Told::Line));
}

// A day is counted once: the record that has counted further is taken with its count and best
// day, and of two that counted as far the higher of each.
void mergeCounts(StoredValues& own, const StoredValues& other) {
    if (other.countedThrough > own.countedThrough) {
        own.countedThrough = other.countedThrough;
        own.tradingDaysCounted = other.tradingDaysCounted;
        own.bestDay = other.bestDay;
    } else if (other.countedThrough == own.countedThrough) {
        if (other.tradingDaysCounted > own.tradingDaysCounted) {
            own.tradingDaysCounted = other.tradingDaysCounted;
        }
        if (other.bestDay > own.bestDay) {
            own.bestDay = other.bestDay;
        }
    }
}

// Every value of `other` that `own` shares, by its share.
void foldEntries(StoredValues& own, const StoredValues& other, const Relation& r) {
    const StoredValues before = own;
    for (const StoredEntry& entry : kEntries) {
        bool take = false;
        switch (entry.share) {
            case Share::Account:
            case Share::Group:
            case Share::Counts:
                break;
            case Share::Entry:
                take = r.sameGroup && other.manualDay > before.manualDay;
                break;
            case Share::Source:
                take = r.sameSource && entry.above(other, own);
                break;
            case Share::Day:
                take = r.laterDay;
                break;
            case Share::Observed:
                // A chart saves a balance when it has seen it: in its own group's file copy, its
                // own is the latest. Of another group's, the one seen later, when both have times.
                take = r.laterDay || (!r.sameGroup && r.sameDay && other.lastAt != 0 &&
                                      before.lastAt != 0 && other.lastAt > before.lastAt);
                break;
            case Share::DayFlag:
                take = r.laterDay || (r.sameDay && entry.above(other, own));
                break;
            case Share::Report:
                // The alert and line of a rule with levels are merged as a unit below.
                take = r.laterDay ||
                       (!ruleRecord(entry.rule).levels &&
                        sharesReport(entry.rule, r, before, other) && entry.above(other, own));
                break;
            case Share::Ever:
                take = r.sameSource && before.ruleKeys[entry.rule] == other.ruleKeys[entry.rule] &&
                       entry.above(other, own);
                break;
        }
        if (take) {
            entry.copy(own, other);
        }
    }
    for (const RuleId rule : kRuleIds) {
        if (ruleRecord(rule).levels && !r.laterDay && sharesReport(rule, r, before, other)) {
            mergeTold(own, other, rule);
        }
    }
    if (r.sameSession) {
        mergeCounts(own, other);
    }
    if (r.sameDay) {
        mergeDayStart(own, other);
    }
}

// Entries of the file's group n (0 the first) and its key suffix: one digit, as the groups are
// fewer than 10.
static_assert(kMostStoredGroups <= 10);
std::string suffixOf(size_t group) {
    std::string suffix;
    if (group != 0) {
        suffix.push_back('.');
        suffix.push_back(static_cast<char>('0' + group));
    }
    return suffix;
}

bool writtenInGroup(const StoredEntry& entry, size_t group) {
    return group == 0 || (entry.share != Share::Account && entry.key != "v" && entry.key != "acc");
}

void appendGroup(std::string& text, const StoredValues& values, size_t group, bool shared) {
    const std::string suffix = suffixOf(group);
    for (const StoredEntry& entry : kEntries) {
        // Left out at its default, an optional value keeps the file as an earlier build wrote
        // it, and reads back the same.
        if (!writtenInGroup(entry, group) ||
            (entry.kept != Kept::Required && entry.atDefault(values)) ||
            (entry.kept == Kept::Shared && !shared)) {
            continue;
        }
        text.append(entry.key);
        text.append(suffix);
        text.push_back('=');
        text.append(entry.write(values));
        text.append(";\n");
    }
}

// The key's entry and group: "day" is group 0's, "day.2" group 2's. False for a key the format
// does not know.
bool keyOf(std::string_view key, size_t& entry, size_t& group) {
    group = 0;
    const size_t dot = key.rfind('.');
    if (dot != std::string_view::npos && dot + 2 == key.size() && key[dot + 1] >= '1' &&
        static_cast<size_t>(key[dot + 1] - '0') < kMostStoredGroups) {
        group = static_cast<size_t>(key[dot + 1] - '0');
        key = key.substr(0, dot);
    }
    entry = entryOf(key);
    return entry < kEntryCount && writtenInGroup(kEntries[entry], group);
}

using FoundEntries = std::array<std::optional<std::string_view>, kEntryCount>;

// One group's record from its entries, over the values every group shares (account, resets).
bool readGroup(const FoundEntries& found, size_t group, StoredValues& out) {
    for (size_t i = 0; i < kEntryCount; ++i) {
        const StoredEntry& entry = kEntries[i];
        if (!writtenInGroup(entry, group)) {
            continue;
        }
        if (!found[i]) {
            if (entry.kept == Kept::Required) {
                return false;
            }
            continue;  // an optional value keeps its default
        }
        if (!entry.read(*found[i], out)) {
            return false;
        }
    }
    for (size_t i = 0; i < kEntryCount; ++i) {
        if (!found[i] && writtenInGroup(kEntries[i], group)) {
            kEntries[i].absent(out);
        }
    }
    return true;
}

}  // namespace

void resetStoredValues(StoredValues& values) {
    values = StoredValues{};
}

void setToldLevels(StoredValues& values, RuleId rule, int32_t alert, int32_t line) {
    const int32_t told = alert > line ? alert : line;
    values.levelAlerted[rule] = told;
    values.alertShort[rule] = told - alert;
    values.lineShort[rule] = told - line;
}

namespace {

// Every value the table keeps of what a rule told, back to its default: of today only (Report),
// or also what holds beyond the day under the rule's settings (Ever).
void forget(StoredValues& values, RuleId rule, bool beyondToday) {
    for (const StoredEntry& entry : kEntries) {
        if (entry.rule == rule &&
            (entry.share == Share::Report || (beyondToday && entry.share == Share::Ever))) {
            entry.copy(values, defaultValues());
        }
    }
}

}  // namespace

void forgetToldToday(StoredValues& values, RuleId rule) {
    forget(values, rule, false);
}

void forgetToldToday(StoredValues& values) {
    for (const RuleId rule : kRuleIds) {
        forgetToldToday(values, rule);
    }
}

void forgetTold(StoredValues& values, RuleId rule) {
    forget(values, rule, true);
}

std::string serializeStoredValues(const StoredValues& values) {
    std::string text;
    text.reserve(320 + values.account.size() * 3);
    appendGroup(text, values, 0, false);
    return text;
}

std::string serializeStoredGroups(const std::vector<StoredValues>& groups, bool shared) {
    std::string text;
    if (groups.empty()) {
        return text;
    }
    text.reserve(320 * groups.size() + groups.front().account.size() * 3);
    for (size_t group = 0; group < groups.size() && group < kMostStoredGroups; ++group) {
        appendGroup(text, groups[group], group, shared);
    }
    return text;
}

bool parseStoredGroups(std::string_view text, std::vector<StoredValues>& out) {
    // The value of each known key, per group; a key given twice is refused.
    std::array<FoundEntries, kMostStoredGroups> found{};
    std::array<bool, kMostStoredGroups> present{};

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view segment = text.substr(start, end - start);
        start = end + 1;

        std::size_t skip = 0;
        while (skip < segment.size() &&
               (segment[skip] == '\n' || segment[skip] == '\r' || segment[skip] == ' ')) {
            ++skip;
        }
        segment.remove_prefix(skip);
        if (segment.empty()) {
            continue;
        }
        const std::size_t equals = segment.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return false;
        }
        size_t index = 0;
        size_t group = 0;
        if (keyOf(segment.substr(0, equals), index, group)) {
            if (found[group][index]) {
                return false;
            }
            found[group][index] = segment.substr(equals + 1);
            present[group] = true;
        }
    }

    std::vector<StoredValues> groups(1);
    if (!readGroup(found[0], 0, groups[0])) {
        return false;
    }
    for (size_t group = 1; group < kMostStoredGroups; ++group) {
        if (!present[group]) {
            continue;
        }
        StoredValues values;
        values.account = groups[0].account;
        values.resetCount = groups[0].resetCount;
        if (!readGroup(found[group], group, values)) {
            return false;
        }
        groups.push_back(std::move(values));
    }
    out = std::move(groups);
    return true;
}

bool parseStoredValues(std::string_view text, StoredValues& out) {
    std::vector<StoredValues> groups;
    if (!parseStoredGroups(text, groups)) {
        return false;
    }
    out = std::move(groups.front());
    return true;
}

bool holdsSharedValues(const std::vector<StoredValues>& groups) {
    if (groups.size() > 1) {
        return true;
    }
    for (const StoredValues& values : groups) {
        for (const StoredEntry& entry : kEntries) {
            if (entry.kept == Kept::Shared && !entry.atDefault(values)) {
                return true;
            }
        }
    }
    return false;
}

bool sameGroup(const StoredValues& a, const StoredValues& b) {
    return a.source == b.source && a.session == b.session && a.ruleKeys == b.ruleKeys;
}

void mergeStoredValues(StoredValues& own, const StoredValues& fromFile) {
    if (fromFile.account != own.account) {
        return;
    }
    // Values from before a reset that the other side has not seen are never folded in: the
    // reset record is taken as it is, and an older record is written over.
    if (fromFile.resetCount != own.resetCount) {
        if (fromFile.resetCount > own.resetCount) {
            own = fromFile;
        }
        return;
    }
    if (!fromFile.initialised) {
        return;
    }
    // A record of a later trade day is newer than ours in everything the day scopes: saving
    // ours over it would bring back an old day, a second roll-over and a wrong baseline.
    foldEntries(own, fromFile, relationOf(own, fromFile, sameGroup(own, fromFile)));
}

void foldSharedValues(StoredValues& own, const StoredValues& other) {
    if (other.account != own.account || other.resetCount != own.resetCount || !other.initialised) {
        return;
    }
    foldEntries(own, other, relationOf(own, other, false));
}

void raisePeaks(StoredValues& own, const StoredValues& other) {
    for (const StoredEntry& entry : kEntries) {
        if (entry.share == Share::Source && entry.above(other, own)) {
            entry.copy(own, other);
        }
    }
}

void takeDayFrom(StoredValues& own, const StoredValues& fromFile) {
    const int64_t day = own.tradeDay;
    for (const StoredEntry& entry : kEntries) {
        if (entry.share == Share::Day || entry.share == Share::Observed ||
            entry.share == Share::DayFlag) {
            entry.copy(own, fromFile);
        }
    }
    // What was told belongs to the day left; what was told of this one comes with the groups.
    if (own.tradeDay != day) {
        forgetToldToday(own);
    }
    if (fromFile.sessionStartSource == SessionStartSource::Entered &&
        fromFile.manualDay == fromFile.tradeDay) {
        own.manualStartBalance = fromFile.manualStartBalance;
        own.manualDay = fromFile.manualDay;
    }
}

void keepMerged(StoredValues& own, const StoredValues& merged) {
    // A reset made by another chart replaces everything, the trade day included.
    if (merged.tradeDay == own.tradeDay || merged.resetCount != own.resetCount) {
        own = merged;
        return;
    }
    for (const StoredEntry& entry : kEntries) {
        if (entry.share == Share::Source || entry.share == Share::Counts ||
            entry.share == Share::Ever) {
            entry.copy(own, merged);
        }
    }
}

namespace {

// Unrolled over the table at compile time: every call of the study asks, so each comparison is
// a direct, inlined one rather than a call through the table.
template <size_t... I>
SaveUrgency urgencyOf(const StoredValues& before, const StoredValues& after,
                      std::index_sequence<I...>) {
    bool atOnce = false;
    bool paced = false;
    const auto check = [&]<size_t J>() {
        constexpr StoredEntry kEntry = kEntries[J];
        if constexpr (kEntry.save != SaveClass::WithOthers) {
            if (!kEntry.same(before, after)) {
                (kEntry.save == SaveClass::AtOnce ? atOnce : paced) = true;
            }
        }
    };
    (check.template operator()<I>(), ...);
    return atOnce ? SaveUrgency::AtOnce : paced ? SaveUrgency::Paced : SaveUrgency::None;
}

}  // namespace

SaveUrgency saveUrgency(const StoredValues& before, const StoredValues& after) {
    return urgencyOf(before, after, std::make_index_sequence<kEntryCount>{});
}

}  // namespace korvel::veskar
