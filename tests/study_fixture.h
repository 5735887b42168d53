// Drives the built study library through the project's host, one chart at a time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/instance_state.h"
#include "settings/persistent_slots.h"
#include "sim/host/host.h"

namespace korvel::veskar::testing {

// 2024-01-02 12:00:00 UTC, a Tuesday.
inline constexpr int64_t kNoonUnix = 1704196800;

class StudyFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() /
                 ("veskar-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        host.dataFolder = folder.string();
        host.now = hostDateTimeFromUnix(UnixSeconds{kNoonUnix});
        // The same metrics natively and under Wine, and no font library in the call cycle.
        host.measurer = sim::fixedTextExtent;
    }

    void TearDown() override {
        for (int32_t i = 0; i < host.chartCount(); ++i) {
            host.lastCall(host.chart(i));
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A chart on an account that reports a cash balance.
    sim::Chart& addChart(const std::string& account = "TR-55021", double balance = 50000) {
        host.accounts[account] = sim::AccountInfo{balance, 0, false, std::nullopt};
        sim::Chart& c = host.addChart();
        c.tradeAccount = account;
        return c;
    }

    // Two calls with the same readings: the first settles, the second evaluates.
    void settleAndEvaluate(sim::Chart& c) {
        host.call(c);
        host.call(c);
    }

    InstanceState* state(sim::Chart& c) {
        if (c.persistentInt(kInstanceKeySlot) == 0) {
            return nullptr;
        }
        return static_cast<InstanceState*>(c.persistentPointer(kStatePointerSlot));
    }

    const PanelModel& panel(sim::Chart& c) {
        InstanceState* s = state(c);
        EXPECT_NE(s, nullptr);
        static const PanelModel empty;
        return s != nullptr ? s->panel : empty;
    }

    std::vector<std::string> messages(int32_t chart = 0) const { return host.messagesOf(chart); }

    void advanceSeconds(int64_t seconds) { host.now += seconds * 1'000'000; }

    std::filesystem::path stateFolder() const { return folder / "KorvelVeskar"; }

    sim::Host host;
    std::filesystem::path folder;
};

}  // namespace korvel::veskar::testing
