// The values that outlive the host process, and their version 1 text format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::veskar {

struct StoredValues {
    std::string account;
    bool initialised = false;
    int64_t tradeDay = 0;
    double accountSize = 0;
    bool accountSizeFromBalance = false;
    double sessionStartBalance = 0;
    double sessionStartEquity = 0;
    int32_t sessionStartSource = 0;
    double manualStartBalance = 0;
    double highestEquity = 0;
    double highestClose = 0;
    double lastBalance = 0;
    bool ledgerInitialised = false;
    double ledgerBase = 0;
    double ledgerCumulative = 0;
    int32_t dailyLevelAlerted = 0;
    int32_t drawdownLevelAlerted = 0;
    // Resets of the account's stored values so far, so that a chart still holding values from
    // before a reset never writes them back. Written only once there has been one.
    int64_t resetCount = 0;

    bool operator==(const StoredValues&) const = default;
};

void resetStoredValues(StoredValues& values);
std::string serializeStoredValues(const StoredValues& values);
// All or nothing: on false the output is untouched.
bool parseStoredValues(std::string_view text, StoredValues& out);
// Folds the file's copy into the instance's record before a save. A copy with more resets
// replaces the record whole; one with fewer is left out.
void mergeStoredValues(StoredValues& own, const StoredValues& fromFile);

std::string escapeStoredText(std::string_view text);
bool unescapeStoredText(std::string_view text, std::string& out);
std::string formatMicroUnits(double value);
bool parseMicroUnits(std::string_view text, double& out);
bool parseStoredFlag(std::string_view text, bool& out);
bool parseStoredInteger(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out);

}  // namespace korvel::veskar
