// The only formatters of money, percentages and waiting times; never locale-dependent.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::veskar {

// Finite and of magnitude below 1e13.
bool isUsableAmount(double value);
std::string formatMoney(double value);
std::string formatPercent(double fraction);
std::string formatDuration(int64_t seconds);

}  // namespace korvel::veskar
