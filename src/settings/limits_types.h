// Levels and drawdown types shared by settings, rules and panel.
#pragma once

#include <cstdint>

namespace korvel::veskar {

enum class AlertLevel : int32_t { OK = 0, WARNING = 1, CRITICAL = 2, BREACHED = 3 };

enum class DrawdownType : int32_t {
    Off = 0,
    Static = 1,
    TrailingIntraday = 2,
    TrailingEndOfDay = 3,
};

}  // namespace korvel::veskar
