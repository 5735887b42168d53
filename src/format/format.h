// The only formatters of money, percentages and waiting times; never locale-dependent.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::veskar {

// The largest magnitude of an amount from the host. Every stored figure is a sum of a few such
// amounts and the study's money inputs (which end at the same 1e12), so it stays well inside
// the about 9.2e12 that whole millionths in 64 bits can hold, and is stored exactly.
inline constexpr double kLargestAmount = 1e12;

// Finite and of magnitude at most kLargestAmount.
bool isUsableAmount(double value);
std::string formatMoney(double value);
std::string formatPercent(double fraction);
// A share shown beside the limit it is held to: within one point of the limit with one decimal,
// and never rounded onto it (40.3 % of a 40 % cap is "40.3%", not "40%"; 39.96 % is "39.9%").
std::string formatShareBeside(double fraction, double limit);
std::string formatDuration(int64_t seconds);

}  // namespace korvel::veskar
