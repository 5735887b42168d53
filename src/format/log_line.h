// The start of the study's Message Log lines: the study name, then the account, joined by " | ".
#pragma once

#include <string>

namespace korvel::veskar {

inline constexpr const char* kStudyName = "Veskar";

std::string logPrefix(const std::string& studyName, const std::string& accountName);

}  // namespace korvel::veskar
