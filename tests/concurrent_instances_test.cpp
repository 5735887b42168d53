// Several charts on one account in separate processes, saving the one state file at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "store/stored_values.h"
#include "tools/child_process.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeBudget = std::chrono::seconds(120);
const std::string kAccount = "TR-55021";

struct Instance {
    int rises;
    double dropTo;  // daily loss from 50,000 against a limit of 1,000
    int dailyLevel;
};

// Eight charts saving at once, a few hundred saves each: enough for a writer's temporary file
// to be renamed into place and replaced while another writer is still opening it. The highest
// peak finishes first and the highest level second: both must survive the merges of the
// instances that finish after them.
const Instance kInstances[] = {
    {385, 49600, 0}, {370, 49050, 2}, {355, 49250, 1}, {340, 49250, 1},
    {325, 49700, 0}, {310, 49800, 0}, {295, 49250, 1}, {280, 49900, 0},
};
constexpr double kStep = 1.25;

double peakOf(const Instance& instance) {
    return 50000 + kStep * (instance.rises - 1);
}

bool waitUntil(const std::function<bool()>& done, Clock::time_point deadline) {
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(ConcurrentInstances, FileEndsWithTheHighestPeakAndLevelOfAll) {
#ifdef _WIN32
    GTEST_SKIP() << "runs natively; under the emulator the crash test covers the Win32 path";
#endif
    ScratchFolder scratch("veskar-concurrent-");
    const fs::path data = scratch.path() / "data";
    fs::create_directories(data);
    const fs::path stateFile = data / "KorvelVeskar" / (kAccount + ".state");
    const auto deadline = Clock::now() + kTimeBudget;

    const size_t count = std::size(kInstances);
    std::vector<std::unique_ptr<ChildProcess>> drivers;
    std::vector<fs::path> outputs, goFiles;
    for (size_t i = 0; i < count; ++i) {
        outputs.push_back(scratch.path() / ("out-" + std::to_string(i) + ".txt"));
        goFiles.push_back(scratch.path() / ("go-" + std::to_string(i)));
        drivers.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(drivers.back()->start(
            VESKAR_STATE_DRIVER,
            {"--library", VESKAR_LIBRARY, "--data", data.string(), "--account", kAccount,
             "--balance", "50000", "--step", moneyArgument(kStep), "--rises",
             std::to_string(kInstances[i].rises), "--drop", moneyArgument(kInstances[i].dropTo),
             "--wait-for", goFiles.back().string()},
            outputs.back().string()));
    }

    // While they all save, every look at the file finds a whole record and no lower peak.
    FileWatch watch{stateFile.string(), kAccount};
    auto allReady = [&] {
        for (const fs::path& output : outputs) {
            if (fileText(output).find("ready\n") == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    while (!allReady()) {
        ASSERT_LT(Clock::now(), deadline) << "the drivers did not get ready";
        for (auto& driver : drivers) {
            ASSERT_FALSE(driver->finished()) << "a driver ended early";
        }
        // Many looks between the checks, so that hardly a save goes unseen.
        for (int i = 0; i < 50; ++i) {
            ASSERT_TRUE(watch.look());
        }
    }

    // One at a time, each makes its last save: it merges what the earlier ones left.
    for (size_t i = 0; i < count; ++i) {
        { std::ofstream go(goFiles[i]); }
        ASSERT_TRUE(waitUntil([&] { return drivers[i]->finished(); }, deadline));
        EXPECT_EQ(drivers[i]->wait(), 0);
    }

    StoredValues final;
    const std::string text = fileText(stateFile);
    ASSERT_TRUE(parseStoredValues(text, final)) << text;
    double highestPeak = 0;
    int highestLevel = 0;
    for (const Instance& instance : kInstances) {
        highestPeak = std::max(highestPeak, peakOf(instance));
        highestLevel = std::max(highestLevel, instance.dailyLevel);
    }
    EXPECT_EQ(final.highestEquity, highestPeak) << text;
    EXPECT_EQ(final.levelAlerted[RuleId::DailyLoss], highestLevel) << text;
    EXPECT_EQ(final.levelAlerted[RuleId::Drawdown], 0) << text;
    EXPECT_EQ(final.sessionStartBalance, 50000) << text;

    // A collision is a failed save: one line naming the file, never a damaged file.
    const std::string writeLine = "Veskar | could not write " + stateFile.string();
    int collisions = 0;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("instance " + std::to_string(i));
        std::istringstream lines(fileText(outputs[i]));
        std::string line;
        std::map<long, int> writeLinesPerEvaluation;
        while (std::getline(lines, line)) {
            if (line.rfind("log ", 0) != 0) {
                continue;
            }
            const size_t space = line.find(' ', 4);
            const long evaluation = std::stol(line.substr(4, space - 4));
            const std::string logged = line.substr(space + 1);
            EXPECT_EQ(logged.find("could not be read"), std::string::npos) << logged;
            if (logged.find("could not write") != std::string::npos) {
                EXPECT_EQ(logged, writeLine);
                EXPECT_EQ(++writeLinesPerEvaluation[evaluation], 1) << "evaluation " << evaluation;
                ++collisions;
            }
        }
    }
    ::testing::Test::RecordProperty("collisions", collisions);
    ::testing::Test::RecordProperty("looks", watch.looks);
    // Once written, the file is replaced in one step and never missing.
    EXPECT_EQ(watch.missing, 0);
}

// Two copies of the application on one data folder, both watching the account through a
// losing day: each new level is alerted and logged once, by whichever process sees it first.
TEST(ConcurrentInstances, TwoProcessesRaiseEachLevelOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "runs natively; under the emulator the host table covers the Win32 path";
#endif
    ScratchFolder scratch("veskar-two-processes-");
    const fs::path data = scratch.path() / "data";
    fs::create_directories(data);
    const auto deadline = Clock::now() + kTimeBudget;
    const char* const balances = "49250,49050,48900";  // WARNING, CRITICAL, BREACHED
    constexpr int kTurns = 3;

    std::vector<std::unique_ptr<ChildProcess>> drivers;
    std::vector<fs::path> outputs, turns;
    for (int i = 0; i < 2; ++i) {
        outputs.push_back(scratch.path() / ("out-" + std::to_string(i) + ".txt"));
        turns.push_back(scratch.path() / ("turn-" + std::to_string(i)));
        drivers.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(
            drivers.back()->start(VESKAR_STATE_DRIVER,
                                  {"--library", VESKAR_LIBRARY, "--data", data.string(),
                                   "--account", kAccount, "--balance", "50000", "--rises", "1",
                                   "--turns", turns.back().string(), "--then", balances},
                                  outputs.back().string()));
    }
    auto printed = [&](int i, const std::string& line) {
        return [&outputs, i, line] {
            return fileText(outputs[i]).find(line + "\n") != std::string::npos;
        };
    };
    // Both have read the file and made their first evaluation before either loses money.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitUntil(printed(i, "ready"), deadline)) << "driver " << i;
    }
    for (int k = 1; k <= kTurns; ++k) {
        for (int i = 0; i < 2; ++i) {
            { std::ofstream go(turns[i].string() + "-" + std::to_string(k)); }
            ASSERT_TRUE(waitUntil(printed(i, "turn " + std::to_string(k)), deadline))
                << "driver " << i << ", turn " << k;
        }
    }
    std::vector<std::string> alerts, levelLines;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitUntil([&] { return drivers[i]->finished(); }, deadline));
        EXPECT_EQ(drivers[i]->wait(), 0);
        std::istringstream lines(fileText(outputs[i]));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("alert ", 0) == 0) {
                alerts.push_back(line.substr(line.find(' ', 6) + 1));
            } else if (line.rfind("log ", 0) == 0 &&
                       line.find("| Daily loss ") != std::string::npos) {
                levelLines.push_back(line.substr(line.find(' ', 4) + 1));
            }
        }
    }
    // Each level is raised by the first process to see it.
    const std::vector<std::string> expected = {
        "Veskar | TR-55021 | Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00",
        "Veskar | TR-55021 | Daily loss CRITICAL | used 950.00 of 1,000.00 (95%) | left 50.00",
        "Veskar | TR-55021 | Daily loss BREACHED | used 1,100.00 of 1,000.00 (110%) | read-only, "
        "nothing was closed",
    };
    EXPECT_EQ(alerts, expected);
    EXPECT_EQ(levelLines, expected);
}

}  // namespace
}  // namespace korvel::veskar::testing
