// The host's persistent slots used by the study, per instance.
#pragma once

#include <cstdint>

namespace korvel::veskar {

inline constexpr int32_t kStatePointerSlot = 1;
inline constexpr int32_t kInstanceKeySlot = 4;
// Slots 2 and 3 hold the breach lines' numbers (chart_outputs.h).

}  // namespace korvel::veskar
