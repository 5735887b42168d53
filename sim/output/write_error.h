// The one error of writing the output folder's files.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace korvel::veskar::sim {

// A file that could not be written; the text names the file and the system's reason.
class WriteError : public std::runtime_error {
  public:
    WriteError(const std::filesystem::path& file, const std::string& reason);
};

}  // namespace korvel::veskar::sim
