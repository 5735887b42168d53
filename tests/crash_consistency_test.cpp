// A chart process killed at random moments while it saves: the state file must always parse
// and hold either the values before the kill or values the killed process meant to write.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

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
#else
constexpr int kKills = 300;
constexpr int kMaxDelayMs = 80;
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
    return readWholeFile(utf8Of(stateFile), text) && parseStoredValues(text, seen) &&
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
             "--balance", moneyArgument(start), "--step", moneyArgument(kStep)}));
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

}  // namespace
}  // namespace korvel::veskar::testing
