// Input 33: the further trade accounts one chart watches besides its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::veskar {

struct RuleSettings;

inline constexpr int32_t kMostListedAccounts = 20;

struct AccountList {
    std::vector<std::string> names;  // in the order listed, each once, never the chart's own
    int32_t notWatched = 0;          // names beyond kMostListedAccounts
};

// Names separated by ";", blanks around them trimmed; empty names, repeats, the chart's own
// account and names too long to keep values for are left out.
AccountList parseAccountList(std::string_view text, std::string_view ownAccount);

// A listed account is watched with the chart's rules from the account data; the values a trader
// enters belong to the chart's own account.
RuleSettings listedAccountSettings(const RuleSettings& own);

}  // namespace korvel::veskar
