// Locale-independent number texts, identical in every build.
#pragma once

#include <string>

namespace korvel::veskar::sim {

// Shortest text that reads back as the same double ("1234.5670166015625", "49300").
std::string shortestNumber(double value);
// Fixed decimals with "," grouping thousands ("48,000.00").
std::string groupedNumber(double value, int decimals);

}  // namespace korvel::veskar::sim
