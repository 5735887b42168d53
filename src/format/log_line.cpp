/*
 * Joins the names as given, so an empty one still leaves its separator.
 */
#include "format/log_line.h"

namespace korvel::veskar {

std::string logPrefix(const std::string& studyName, const std::string& accountName) {
    return studyName + " | " + accountName + " | ";
}

}  // namespace korvel::veskar
