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

// Money as the driver's command line takes it.
inline std::string moneyArgument(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace korvel::veskar::testing
