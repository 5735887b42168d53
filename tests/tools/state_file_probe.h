// Shared by the tests that run the state driver: a look at the file and the driver's arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "../test_files.h"
#include "platform/env.h"
#include "store/stored_values.h"

namespace korvel::veskar::testing {

// A saved record of account whose peak (60,000) no fresh start at a balance of 50,000 would
// produce, so a test can tell stored values that were kept from a fresh start.
inline std::string peakRecordText(const std::string& account) {
    StoredValues v;
    v.account = account;
    v.initialised = true;
    v.tradeDay = 19723;
    v.accountSize = 50000;
    v.sessionStartBalance = 50000;
    v.sessionStartEquity = 50000;
    v.highestEquity = 60000;
    v.highestClose = 50000;
    v.lastBalance = 50000;
    return serializeStoredValues(v);
}

// Looks at the state file while writers save it, as a loading instance reads it: every look
// must find a whole record of the account, the peak the merges keep never falls from one look
// to the next, and once written the file is never missing.
struct FileWatch {
    std::string file;
    std::string account;
    int looks = 0;
    int missing = 0;
    double peak = 0;

    ::testing::AssertionResult look() {
        std::string text;
        if (!defaultEnv().readWholeFile(file, text)) {
            missing += looks > 0 ? 1 : 0;
            return ::testing::AssertionSuccess();
        }
        ++looks;
        StoredValues seen;
        if (!parseStoredValues(text, seen) || seen.account != account) {
            return ::testing::AssertionFailure() << "look " << looks << " found:\n" << text;
        }
        if (seen.highestEquity < peak) {
            return ::testing::AssertionFailure()
                   << "look " << looks << ": peak fell from " << peak << ":\n"
                   << text;
        }
        peak = seen.highestEquity;
        return ::testing::AssertionSuccess();
    }
};

// Money as the driver's command line takes it.
inline std::string moneyArgument(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace korvel::veskar::testing
