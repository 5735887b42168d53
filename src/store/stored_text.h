// The text forms of single stored values. Written and read by hand: the state file must not
// depend on the process locale.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::veskar {

std::string storedIntegerText(int64_t value);
bool parseStoredInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out);
bool parseStoredFlag(std::string_view text, bool& out);
// Money as whole millionths; a value without a whole number of millionths in 64 bits is "0".
inline constexpr int64_t kMicroUnitsPerUnit = 1000000;
std::string formatMicroUnits(double value);
bool parseMicroUnits(std::string_view text, double& out);
// Only a figure of at most mostMicros millionths either way.
bool parseMicroUnits(std::string_view text, int64_t mostMicros, double& out);
// Control bytes, '%', ';', '=' and DEL as %XX.
std::string escapeStoredText(std::string_view text);
bool unescapeStoredText(std::string_view text, std::string& out);

// Equality of stored figures within 1e-7, well inside the file's millionths; false when either
// is NaN.
inline bool nearlyEqual(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    return std::fabs(a - b) <= 1e-7;
}

}  // namespace korvel::veskar
