// Drawdown types and the rules, shared by settings, store, rules and panel (the levels are the
// vocabulary's).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "interface/vocabulary.h"

namespace korvel::veskar {

enum class DrawdownType : int32_t {
    Off = 0,
    Static = 1,
    TrailingIntraday = 2,
    TrailingEndOfDay = 3,
};

// The rules the study watches. Their order is the order of the panel's rows, of the alerts and
// log lines of one call (on a tie of levels the later rule's alert is raised) and of the
// alerted levels in the state file. The loss rules have levels; the evaluation's targets are
// reached or open, and their level stays OK.
enum class RuleId : int32_t { DailyLoss = 0, Drawdown = 1, Target = 2 };

inline constexpr size_t kRuleCount = 3;
inline constexpr std::array<RuleId, kRuleCount> kRuleIds = {RuleId::DailyLoss, RuleId::Drawdown,
                                                            RuleId::Target};
static_assert(
    [] {
        for (size_t i = 0; i < kRuleCount; ++i) {
            if (static_cast<size_t>(kRuleIds[i]) != i) {
                return false;
            }
        }
        return true;
    }(),
    "kRuleIds lists every rule in the order of its number");

// One value per rule, indexed by the rule.
template <typename T>
struct PerRule {
    std::array<T, kRuleCount> values{};

    constexpr T& operator[](RuleId rule) { return values[static_cast<size_t>(rule)]; }
    constexpr const T& operator[](RuleId rule) const { return values[static_cast<size_t>(rule)]; }
    bool operator==(const PerRule&) const = default;
};

// Calls f.template operator()<Rule>() for each rule, in the rules' order: each call has its rule
// as a constant, so that what it reads of the rule's tables is folded in.
template <typename F>
constexpr void forEachRule(F&& f) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f.template operator()<kRuleIds[I]>(), ...);
    }
    (std::make_index_sequence<kRuleCount>{});
}

// A table with one entry per rule, given in the rules' order: a rule missing, repeated or out of
// order does not compile.
template <typename T, size_t N>
consteval PerRule<T> perRule(const Keyed<RuleId, T> (&entries)[N]) {
    static_assert(N == kRuleCount, "one entry per rule");
    return PerRule<T>{inKeyOrder<RuleId, T>(entries)};
}

}  // namespace korvel::veskar
