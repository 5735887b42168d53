// A chart process killed at random moments while it saves: the state file must always parse
// and hold either the values before the kill or values the killed process meant to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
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

#ifdef _WIN32
// Process start under the emulator is slow; fewer, later kills.
constexpr int kKills = 30;
constexpr int kMaxDelayMs = 1500;
constexpr int kWriters = 4;
constexpr int kWriterKills = 20;
#else
constexpr int kKills = 300;
constexpr int kMaxDelayMs = 80;
constexpr int kWriters = 8;
constexpr int kWriterKills = 150;
#endif
// Only a driver that saves nothing at all runs into this; a busy machine is slow, not stuck.
constexpr auto kFirstSaveLimit = std::chrono::minutes(2);

constexpr double kFirstBalance = 50000;
constexpr double kStep = 1;
const std::string kAccount = "TR-55021";

// True once the file holds a record whose peak reached the balance a run started from.
bool savedFrom(const fs::path& stateFile, double start) {
    std::string text;
    StoredValues seen;
    // Read as a loading instance reads, so the reader never holds up the driver's rename.
    return defaultEnv().readWholeFile(utf8Of(stateFile), text) && parseStoredValues(text, seen) &&
           seen.highestEquity >= start;
}

TEST(CrashConsistency, KilledWhileSavingTheFileHoldsOldOrNewValues) {
    ScratchFolder scratch("veskar-crash-");
    const fs::path data = scratch.path() / "data";
    fs::create_directories(data);
    const fs::path stateFile = data / "KorvelVeskar" / (kAccount + ".state");
    const fs::path driverOutput = scratch.path() / "driver.txt";

    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, kMaxDelayMs);

    bool written = false;
    StoredValues previous;
    double start = kFirstBalance;
    int kills = 0;
    int progressed = 0;
    while (kills < kKills) {
        ChildProcess driver;
        ASSERT_TRUE(driver.start(
            VESKAR_STATE_DRIVER,
            {"--library", VESKAR_LIBRARY, "--data", data.string(), "--account", kAccount,
             "--balance", moneyArgument(start), "--step", moneyArgument(kStep)}))
            << "the driver did not start, system error " << driver.startError();
        // Each run is killed only once the file shows a save of its own, at a random moment of
        // the saves that follow: every kill then counts, however long the start took.
        const auto limit = Clock::now() + kFirstSaveLimit;
        while (!savedFrom(stateFile, start)) {
            ASSERT_FALSE(driver.finished()) << "the driver ended on its own";
            ASSERT_LT(Clock::now(), limit) << "the driver saved nothing";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ASSERT_FALSE(driver.finished()) << "the driver ended on its own";
        driver.kill();
        driver.wait();
        ++kills;
        SCOPED_TRACE("kill " + std::to_string(kills));

        if (!fs::exists(stateFile)) {
            ASSERT_FALSE(written) << "the state file vanished";
            continue;
        }
        const std::string text = fileText(stateFile);
        StoredValues now;
        ASSERT_TRUE(parseStoredValues(text, now)) << text;
        // The values of the first start stay; a fresh start would have moved them.
        EXPECT_EQ(now.account, kAccount);
        EXPECT_TRUE(now.initialised);
        EXPECT_EQ(now.sessionStartBalance, kFirstBalance);
        EXPECT_EQ(now.accountSize, kFirstBalance);
        // Balance only rises, so a whole record has its last balance at the peak.
        EXPECT_EQ(now.lastBalance, now.highestEquity) << text;
        if (written) {
            EXPECT_EQ(now.tradeDay, previous.tradeDay);
            ASSERT_GE(now.highestEquity, previous.highestEquity) << "peak lost:\n" << text;
        }
        if (!written || now.highestEquity > previous.highestEquity) {
            // New values: one of the balances this run evaluated.
            const double steps = (now.highestEquity - start) / kStep;
            EXPECT_GE(steps, 0) << text;
            EXPECT_EQ(steps, std::floor(steps)) << text;
            ++progressed;
        } else {
            EXPECT_EQ(serializeStoredValues(now), serializeStoredValues(previous));
        }
        written = true;
        previous = now;
        start = now.highestEquity + kStep;
    }
    ::testing::Test::RecordProperty("kills", kills);
    // Every run saved before it was killed, so every kill was met with new values.
    EXPECT_EQ(progressed, kills);
}

// Several charts on the account save side by side, and one of them at a time is killed at a
// random moment and started again above the file's peak. A look at the file between the kills
// never finds it empty, partly written or with a lower peak: a writer never puts another
// writer's temporary file into place, which that writer would then truncate.
// Writers on one account, each in a process of its own (clocks `offsets` minutes off), killed
// one at a time at random moments and started again, while the file is read without pause.
void killWritersInTurn(const char* folder, const std::vector<int>& offsets, int kills) {
    ScratchFolder scratch(folder);
    const fs::path data = scratch.path() / "data";
    fs::create_directories(data);
    const fs::path stateFile = data / "KorvelVeskar" / (kAccount + ".state");
    const int count = static_cast<int>(offsets.size());

    std::random_device device;
    const unsigned seed = device();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, kMaxDelayMs);
    std::uniform_int_distribution<int> pick(0, count - 1);

    FileWatch watch{utf8Of(stateFile), kAccount};
    auto start = [&](ChildProcess& writer, int index) {
        const double above = std::max(kFirstBalance, watch.peak) + kStep;
        return writer.start(
            VESKAR_STATE_DRIVER,
            {"--library", VESKAR_LIBRARY, "--data", data.string(), "--account", kAccount,
             "--balance", moneyArgument(above), "--step", moneyArgument(kStep), "--clock-offset",
             std::to_string(offsets[static_cast<size_t>(index)])});
    };
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int i = 0; i < count; ++i) {
        writers.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(start(*writers.back(), i))
            << "a writer did not start, system error " << writers.back()->startError();
    }
    const auto limit = Clock::now() + kFirstSaveLimit;
    while (watch.looks == 0) {
        ASSERT_LT(Clock::now(), limit) << "the writers saved nothing";
        ASSERT_TRUE(watch.look());
    }
    for (int kill = 1; kill <= kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const auto until = Clock::now() + std::chrono::milliseconds(delayMs(random));
        while (Clock::now() < until) {
            ASSERT_TRUE(watch.look());
        }
        const int index = pick(random);
        ChildProcess& writer = *writers[static_cast<size_t>(index)];
        ASSERT_FALSE(writer.finished()) << "a writer ended on its own";
        writer.kill();
        writer.wait();
        ASSERT_TRUE(watch.look());
        ASSERT_TRUE(start(writer, index))
            << "a writer did not start, system error " << writer.startError();
    }
    for (auto& writer : writers) {
        writer->kill();
        writer->wait();
    }
    ASSERT_TRUE(watch.look());
    ::testing::Test::RecordProperty("looks", watch.looks);
    EXPECT_EQ(watch.missing, 0);
    StoredValues last;
    ASSERT_TRUE(parseStoredValues(fileText(stateFile), last));
    EXPECT_EQ(last.highestEquity, watch.peak);
}

TEST(CrashConsistency, SeveralWritersKilledInTurnNeverShowAnEmptyFileOrALowerPeak) {
    killWritersInTurn("veskar-crash-writers-", std::vector<int>(kWriters, 0), kWriterKills);
}

// Three copies of the application whose clocks differ by up to a day: one on time, one 90
// minutes behind, one a day ahead. Each keeps its own day beside the others' in the file.
TEST(CrashConsistency, WritersWithClocksADayApartNeverShowAnEmptyFileOrALowerPeak) {
    killWritersInTurn("veskar-crash-clocks-", {0, -90, 24 * 60}, kWriterKills / 2);
}

}  // namespace
}  // namespace korvel::veskar::testing
