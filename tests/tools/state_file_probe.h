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

// Money as the driver's command line takes it.
inline std::string moneyArgument(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace korvel::veskar::testing
