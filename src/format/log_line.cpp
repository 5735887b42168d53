/*
 * Builds the common start of log lines and escapes control bytes; the check and the escaping share
 * one test, so text for which the check answers false comes back from the escaping unchanged.
 */
#include "format/log_line.h"

namespace korvel::veskar {

std::string logPrefix(const std::string& studyName, const std::string& accountName) {
    return studyName + " | " + accountName + " | ";
}

namespace {

bool isControlByte(char c) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass the <= 0x1F test;
    // the cast keeps UTF-8 text whole.
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1F || byte == 0x7F;
}

}  // namespace

bool holdsControlByte(std::string_view text) {
    for (const char c : text) {
        if (isControlByte(c)) {
            return true;
        }
    }
    return false;
}

std::string withControlBytesEscaped(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (const char c : text) {
        if (isControlByte(c)) {
            const auto byte = static_cast<unsigned char>(c);
            escaped.push_back('%');
            escaped.push_back(kHexDigits[byte >> 4]);
            escaped.push_back(kHexDigits[byte & 0x0F]);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

}  // namespace korvel::veskar
