#include "store/stored_values.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "settings/zone_rules.h"

namespace korvel::veskar {

namespace {

// How a merge before a save treats a value of the file.
enum class MergePolicy {
    Resets,             // a record with more resets replaces the other whole; fewer are left out
    Own,                // the instance's own value is written
    Higher,             // the higher of both; a NaN on either side keeps the instance's
    LaterDay,           // a later trade day's value, else the instance's own
    LaterDayElseHigher  // a later trade day's value; on the same day the higher of both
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

template <RuleId Rule>
struct AlertedLevel {
    static int32_t& of(StoredValues& values) { return values.levelAlerted[Rule]; }
    static const int32_t& of(const StoredValues& values) { return values.levelAlerted[Rule]; }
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

template <typename F, int64_t Minimum, int64_t Maximum>
struct Whole : Compared<F> {
    static std::string write(const StoredValues& values) {
        return storedIntegerText(static_cast<int64_t>(F::of(values)));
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

template <typename F>
struct Money : Compared<F> {
    static std::string write(const StoredValues& values) { return formatMicroUnits(F::of(values)); }
    static bool read(std::string_view text, StoredValues& values) {
        return parseMicroUnits(text, F::of(values));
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
        return storedIntegerText(F::of(values).resetSeconds) + "," +
               storedIntegerText(F::of(values).zone);
    }
    static bool read(std::string_view text, StoredValues& values) {
        const size_t comma = text.find(',');
        int64_t seconds = 0;
        int64_t zone = 0;
        if (comma == std::string_view::npos ||
            !parseStoredInteger(text.substr(0, comma), 0, 86399, seconds) ||
            !parseStoredInteger(text.substr(comma + 1), 0,
                                static_cast<int64_t>(zoneRuleTable.size()) - 1, zone)) {
            return false;
        }
        F::of(values) = {static_cast<int32_t>(seconds), static_cast<int32_t>(zone)};
        return true;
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

struct StoredEntry {
    std::string_view key;
    MergePolicy merge;
    SaveClass save;
    std::string (*write)(const StoredValues& values);
    bool (*read)(std::string_view text, StoredValues& values);
    bool (*same)(const StoredValues& a, const StoredValues& b);
    bool (*above)(const StoredValues& a, const StoredValues& b);  // a's value above b's
    void (*copy)(StoredValues& to, const StoredValues& from);
};

template <typename Form>
constexpr StoredEntry entry(std::string_view key, MergePolicy merge, SaveClass save) {
    return {key, merge, save, &Form::write, &Form::read, &Form::same, &Form::above, &Form::copy};
}

using S = StoredValues;
using M = MergePolicy;
using C = SaveClass;

// The file, in its order. A flag's higher value is "set": a merge keeps it set when either side
// has it. The trade day's start values, the entered start balance and the
// alerted levels belong to the day; the peaks are the account's across days and charts.
constexpr StoredEntry kEntries[] = {
    entry<Version>("v", M::Own, C::WithOthers),
    entry<Text<Field<&S::account>>>("acc", M::Own, C::AtOnce),
    entry<Flag<Field<&S::initialised>>>("init", M::Own, C::AtOnce),
    entry<Whole<Field<&S::tradeDay>, -100000000, 100000000>>("day", M::LaterDay, C::AtOnce),
    entry<Money<Field<&S::accountSize>>>("size", M::Own, C::AtOnce),
    entry<Flag<Field<&S::accountSizeFromBalance>>>("sizebal", M::Own, C::WithOthers),
    entry<Money<Field<&S::sessionStartBalance>>>("dsb", M::LaterDay, C::AtOnce),
    entry<Money<Field<&S::sessionStartEquity>>>("dse", M::LaterDay, C::Paced),
    entry<Whole<Field<&S::sessionStartSource>, 0, 3>>("dss", M::LaterDay, C::WithOthers),
    entry<Money<Field<&S::manualStartBalance>>>("manual", M::LaterDay, C::Paced),
    entry<Money<Field<&S::highestEquity>>>("heq", M::Higher, C::Paced),
    entry<Money<Field<&S::highestClose>>>("hcl", M::Higher, C::AtOnce),
    entry<Money<Field<&S::lastBalance>>>("last", M::Own, C::Paced),
    entry<Flag<Field<&S::ledgerInitialised>>>("ledinit", M::Own, C::AtOnce),
    entry<Money<Field<&S::ledgerBase>>>("ledbase", M::Own, C::AtOnce),
    entry<Money<Field<&S::ledgerCumulative>>>("ledcum", M::Own, C::AtOnce),
    entry<Whole<AlertedLevel<RuleId::DailyLoss>, 0, 3>>("rd", M::LaterDayElseHigher, C::AtOnce),
    entry<Whole<AlertedLevel<RuleId::Drawdown>, 0, 3>>("rdd", M::LaterDayElseHigher, C::AtOnce),
    entry<Whole<Field<&S::resetCount>, 0, 1000000000>>("resets", M::Resets, C::AtOnce),
    entry<Whole<Field<&S::tradingDaysCounted>, 0, kMostCountedDays>>("tdays", M::Higher, C::AtOnce),
    entry<Flag<Field<&S::tradedToday>>>("tday", M::LaterDayElseHigher, C::AtOnce),
    entry<Money<Field<&S::bestDay>>>("best", M::Higher, C::AtOnce),
    entry<Flag<Field<&S::targetAlerted>>>("tgt", M::Higher, C::AtOnce),
    entry<Flag<Field<&S::raiseAlertedToday>>>("tgr", M::LaterDayElseHigher, C::AtOnce),
    // Set with the trade day, and saved with it.
    entry<Session<Field<&S::session>>>("reset", M::LaterDay, C::WithOthers),
};

// Every file since version 1 holds these; the entries after them are optional.
constexpr size_t kRequiredEntries = 18;
constexpr size_t kEntryCount = std::size(kEntries);
static_assert(kEntryCount >= kRequiredEntries);

const StoredValues& defaultValues() {
    static const StoredValues defaults{};
    return defaults;
}

// The entry of a key, or kEntryCount.
size_t entryOf(std::string_view key) {
    for (size_t i = 0; i < kEntryCount; ++i) {
        if (kEntries[i].key == key) {
            return i;
        }
    }
    return kEntryCount;
}

// The merge of the values a trade day scopes (taken from a later day, on the same day the higher)
// and of the peaks and counts (the higher).
void foldEntries(StoredValues& own, const StoredValues& fromFile, bool laterDay, bool sameDay) {
    for (const StoredEntry& entry : kEntries) {
        bool take = false;
        switch (entry.merge) {
            case MergePolicy::Resets:
            case MergePolicy::Own:
                break;
            case MergePolicy::Higher:
                take = entry.above(fromFile, own);
                break;
            case MergePolicy::LaterDay:
                take = laterDay;
                break;
            case MergePolicy::LaterDayElseHigher:
                take = laterDay || (sameDay && entry.above(fromFile, own));
                break;
        }
        if (take) {
            entry.copy(own, fromFile);
        }
    }
}

}  // namespace

void resetStoredValues(StoredValues& values) {
    values = StoredValues{};
}

std::string serializeStoredValues(const StoredValues& values) {
    std::string text;
    text.reserve(320 + values.account.size() * 3);
    for (size_t i = 0; i < kEntryCount; ++i) {
        const StoredEntry& entry = kEntries[i];
        // Left out at its default, an optional value keeps the file as an earlier build wrote
        // it, and reads back the same.
        if (i >= kRequiredEntries && entry.same(values, defaultValues())) {
            continue;
        }
        text.append(entry.key);
        text.push_back('=');
        text.append(entry.write(values));
        text.append(";\n");
    }
    return text;
}

bool parseStoredValues(std::string_view text, StoredValues& out) {
    // The last value of each known key; unknown keys are ignored.
    std::array<std::optional<std::string_view>, kEntryCount> found{};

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
        const size_t index = entryOf(segment.substr(0, equals));
        if (index < kEntryCount) {
            found[index] = segment.substr(equals + 1);
        }
    }

    StoredValues parsed;
    for (size_t i = 0; i < kEntryCount; ++i) {
        if (!found[i]) {
            if (i < kRequiredEntries) {
                return false;
            }
            continue;  // an optional value keeps its default
        }
        if (!kEntries[i].read(*found[i], parsed)) {
            return false;
        }
    }
    out = std::move(parsed);
    return true;
}

void mergeStoredValues(StoredValues& own, const StoredValues& fromFile) {
    if (!fromFile.initialised || fromFile.account != own.account) {
        return;
    }
    // Values from before a reset that the other side has not seen are never folded in: the
    // reset record is taken as it is, and an older record is written over.
    for (const StoredEntry& entry : kEntries) {
        if (entry.merge == MergePolicy::Resets && !entry.same(fromFile, own)) {
            if (entry.above(fromFile, own)) {
                own = fromFile;
            }
            return;
        }
    }
    // A record of a later trade day is newer than ours in everything the day scopes: saving
    // ours over it would bring back an old day, a second roll-over and a wrong baseline. The
    // same day under another session setting began at another moment: ours is written.
    foldEntries(own, fromFile, fromFile.tradeDay > own.tradeDay,
                fromFile.tradeDay == own.tradeDay && fromFile.session == own.session);
}

void takeDayFrom(StoredValues& own, const StoredValues& fromFile) {
    foldEntries(own, fromFile, true, false);
}

void keepMerged(StoredValues& own, const StoredValues& merged) {
    bool whole = merged.tradeDay == own.tradeDay;
    for (const StoredEntry& entry : kEntries) {
        // A reset made by another chart replaces everything, the trade day included.
        whole = whole || (entry.merge == MergePolicy::Resets && !entry.same(own, merged));
    }
    if (whole) {
        own = merged;
        return;
    }
    for (const StoredEntry& entry : kEntries) {
        if (entry.merge == MergePolicy::Higher) {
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
