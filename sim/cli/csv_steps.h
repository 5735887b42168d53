// A day as a table: one step per CSV row with the flat step fields as columns.
#pragma once

#include <string>
#include <vector>

#include "cli/scenario.h"

namespace korvel::veskar::sim {

// Reads the rows of a step table; throws ScenarioError naming the file, the row and the column.
std::vector<Step> readCsvSteps(const std::filesystem::path& path, const std::string& displayName,
                               int32_t chartCount);

}  // namespace korvel::veskar::sim
