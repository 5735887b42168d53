// The start of the study's Message Log lines: the study name, then the account, joined by " | ".
#pragma once

#include <string>

namespace korvel::veskar {

inline constexpr const char* kStudyName = "Veskar";

std::string logPrefix(const std::string& studyName, const std::string& accountName);

// Where a part of the study that must not call the host writes its Message Log lines.
struct LogSink {
    void (*write)(void* context, const std::string& line) = nullptr;  // NULL: lines are dropped
    void* context = nullptr;  // owned by whoever filled the sink

    void operator()(const std::string& line) const {
        if (write != nullptr) {
            write(context, line);
        }
    }
};

}  // namespace korvel::veskar
