/*
 * Turns the input's text into distinct account names, and the chart's own settings into those a
 * listed account is evaluated with.
 */
#include "settings/account_list.h"

#include <algorithm>

#include "interface/vocabulary.h"
#include "settings/account_name.h"
#include "settings/rule_settings.h"

namespace korvel::veskar {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

AccountList parseAccountList(std::string_view text, std::string_view ownAccount) {
    AccountList list;
    // Distinct names past the cap, kept as views into the caller's text, so that a repeat among
    // them counts once in notWatched.
    std::vector<std::string_view> beyond;
    while (!text.empty()) {
        const size_t end = std::min(text.find(kMoreAccountsSeparator), text.size());
        const std::string_view name = trimmed(text.substr(0, end));
        // The separator goes with its name: "A;B" leaves "B", whose end is the text's size, so the
        // next pass empties the text and ends the loop.
        text.remove_prefix(end < text.size() ? end + 1 : end);
        if (name.empty() || name == ownAccount || name.size() > kMostAccountNameBytes ||
            std::find(list.names.begin(), list.names.end(), name) != list.names.end()) {
            continue;
        }
        if (static_cast<int32_t>(list.names.size()) == kMostListedAccounts) {
            if (std::find(beyond.begin(), beyond.end(), name) == beyond.end()) {
                beyond.push_back(name);
            }
            continue;
        }
        list.names.emplace_back(name);
    }
    list.notWatched = static_cast<int32_t>(beyond.size());
    return list;
}

RuleSettings listedAccountSettings(const RuleSettings& own) {
    RuleSettings s = own;
    s.equitySource = EquitySource::AccountData;
    s.highestBalanceSoFar = 0;
    s.sessionStartBalanceToday = 0;
    // computeTarget adds this to the days counted: 5 entered for the chart's own account would
    // otherwise count for a listed one too.
    s.tradingDaysSoFar = 0;
    s.bestDaySoFar = 0;
    s.ruleKeysKnown = true;
    // Taken last, from the settings as changed above.
    s.ruleKeys = ruleKeysOf(s);
    return s;
}

}  // namespace korvel::veskar
