// The warnings of a run, what a trades run finds doubtful in its tables and each state file save
// that failed: warnings.txt, and their list in the summary.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "output/output_folder.h"

namespace korvel::veskar::sim {

// warnings.txt: a line per warning.
void writeWarningsFile(OutputFolder& folder, const std::vector<std::string>& warnings);
// "warnings:" and a line per warning; nothing when there are none.
void printWarnings(std::ostream& out, const std::vector<std::string>& warnings);

}  // namespace korvel::veskar::sim
