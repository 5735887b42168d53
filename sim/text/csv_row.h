// One line of a comma-separated table split into its cells, as the step tables and the trades
// tables both read them, and a cell as the run's tables write it.
#pragma once

#include <string>
#include <vector>

namespace korvel::veskar::sim {

// Splits line at the separator (a comma, or a semicolon in exports with a decimal comma)
// outside double quotes ("" inside quotes is one quote) and trims spaces
// and tabs around each cell. The cells are written over the previous row's, so a row of the
// usual size allocates nothing.
void splitCsvRow(const std::string& line, std::vector<std::string>& cells, char separator = ',');

// A cell as the run's own tables write it: quoted when it holds a comma, a quote or a line
// break.
std::string csvQuoted(const std::string& text);

}  // namespace korvel::veskar::sim
