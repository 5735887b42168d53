// The start of the study's Message Log lines: the study name, then the account, joined by " | ".
#pragma once

#include <string>
#include <string_view>

#include "interface/vocabulary.h"

namespace korvel::veskar {

std::string logPrefix(const std::string& studyName, const std::string& accountName);

// A Message Log line or alert text stays one line: each control byte in it (a line feed or a
// carriage return in an account name would split it) is written as the state file writes it,
// "%" and two hexadecimal digits ("%0A"). Other bytes stay as they are.
bool holdsControlByte(std::string_view text);
std::string withControlBytesEscaped(std::string_view text);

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
