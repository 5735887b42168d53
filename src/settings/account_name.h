// The longest account name the study keeps values for.
#pragma once

#include <cstddef>

namespace korvel::veskar {

// The state file holds the account name whole (a byte escaped takes 3), and the file's account
// must match the chart's exactly: a longer name is refused rather than cut, so that every file
// the study writes stays within what it reads back.
inline constexpr size_t kMostAccountNameBytes = 4096;
inline constexpr const char* kLongAccountNameMessage =
    "The account name is longer than 4,096 bytes: its values cannot be kept.";

}  // namespace korvel::veskar
