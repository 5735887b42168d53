/*
 * Converts the path to UTF-8 and builds the whole text before the base class stores it.
 */
#include "output/write_error.h"

#include "text/utf8_text.h"

namespace korvel::veskar::sim {

WriteError::WriteError(const std::filesystem::path& file, const std::string& reason)
    : std::runtime_error("cannot write " + utf8FromPath(file) + ": " + reason) {}

}  // namespace korvel::veskar::sim
