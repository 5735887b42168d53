// The last line of a run's summary: the files it left in its output folder.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "output/output_folder.h"

namespace korvel::veskar::sim {

// "files: OUT (messages.log, ..., data/), 3 day pictures", or with a data folder given (data
// as --data names it, dataFolder its path) where the state files are instead of data/. out as
// --out names the folder.
void printFilesLine(std::ostream& out, const OutputFolder& folder, const std::string& outName,
                    const std::string& data, const std::filesystem::path& dataFolder);

}  // namespace korvel::veskar::sim
