// What the study writes stays within what it reads back, through the whole call cycle: the
// account name, the counts and the figures each have a bound that a save never passes and a
// load refuses to go beyond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/account_name.h"
#include "settings/registration.h"
#include "store/state_file.h"
#include "store/stored_values.h"
#include "study_fixture.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAccount = "TR-55021";

std::string readLineOf(const std::string& account) {
    return "Veskar | " + account + " | stored values could not be read, starting fresh";
}

int readLines(const std::vector<std::string>& lines, const std::string& account) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), readLineOf(account)));
}

// Row names in test output, without their bytes.
std::string rowName(const char* name) {
    std::string text;
    for (const char c : std::string(name)) {
        text += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return text;
}

// The record with the value of `key` replaced, or the entry added when the record has none.
std::string withEntry(std::string text, const std::string& key, const std::string& value) {
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) {
        return text + key + "=" + value + ";\n";
    }
    const size_t valueStart = at + key.size() + 2;
    return text.replace(valueStart, text.find(';', valueStart) - valueStart, value);
}

struct LongNameCase {
    const char* name;
    std::string account;
    bool kept;  // else refused with a message panel
};

void PrintTo(const LongNameCase& c, std::ostream* os) {
    *os << c.name;
}

// Names whose record passed the 64 KiB the study reads: after a restart the file "could not be
// read", and the day's BREACHED (1,100 lost of 1,000) was gone.
const LongNameCase kNameCases[] = {
    {"70,000 bytes", std::string(70000, 'A'), false},
    {"22,000 semicolons, 3 bytes each in the file", std::string(22000, ';'), false},
    {"4,097 bytes", std::string(4097, 'A'), false},
    {"4,096 bytes", std::string(4096, 'A'), true},
    {"4,096 semicolons", std::string(4096, ';'), true},
};

class LongAccountName : public StudyFixture, public ::testing::WithParamInterface<LongNameCase> {};

TEST_P(LongAccountName, IsKeptWholeOrRefusedNeverWrittenUnreadable) {
    const LongNameCase& c = GetParam();
    sim::Chart& chart = addChart(c.account, 50000);
    settleAndEvaluate(chart);
    host.accounts[c.account].cashBalance = 48900;
    settleAndEvaluate(chart);

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    settleAndEvaluate(host.chart(0));

    InstanceState* s = state(host.chart(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readLines(messages(), c.account), 0);
    if (c.kept) {
        EXPECT_TRUE(s->panel.message.empty()) << s->panel.message;
        EXPECT_EQ(s->stored.levelAlerted[RuleId::DailyLoss], 3);
        EXPECT_EQ(s->stored.sessionStartBalance, 50000);
        StoredValues onDisk;
        const fs::path file = stateFolder() / (accountFileStem(c.account) + ".state");
        ASSERT_TRUE(parseStoredValues(fileText(file), onDisk));
        EXPECT_EQ(onDisk.account, c.account);
    } else {
        EXPECT_EQ(s->panel.message, kLongAccountNameMessage);
        EXPECT_TRUE(s->panel.lines.empty());
        EXPECT_TRUE(s->panel.accountLine.empty());
        EXPECT_FALSE(fs::exists(stateFolder()));
        EXPECT_TRUE(messages().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongAccountName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<LongNameCase>& param) {
                             return rowName(param.param.name);
                         });

struct ResetCase {
    const char* name;
    const char* resetsInFile;  // nullptr: the file has no count yet
    int64_t resetsAfter;
};

void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

// A count at the reader's bound was written one past it by a reset, and refused at the next
// load: the start balance was estimated anew, 51,500.00 instead of 51,000.00.
const ResetCase kResetCases[] = {
    {"no reset yet", nullptr, 1},
    {"41 resets", "41", 42},
    {"one below the bound", "999999999", 1000000000},
    {"at the bound", "1000000000", 1000000000},
};

class ResetCount : public StudyFixture, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetCount, StopsAtItsBoundAndTheResetStillHolds) {
    const ResetCase& c = GetParam();
    std::string record = peakRecordText(kAccount);
    if (c.resetsInFile != nullptr) {
        record = withEntry(record, "resets", c.resetsInFile);
    }
    fs::create_directories(stateFolder());
    putFileText(stateFolder() / (kAccount + ".state"), record);

    sim::Chart& chart = addChart(kAccount, 51000);
    chart.setInputInt(kInputResetStored, 1);
    settleAndEvaluate(chart);
    ASSERT_EQ(state(chart)->stored.sessionStartBalance, 51000);
    host.accounts[kAccount].cashBalance = 51500;
    advanceSeconds(10);
    settleAndEvaluate(chart);

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    settleAndEvaluate(host.chart(0));

    const InstanceState* s = state(host.chart(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(readLines(messages(), kAccount), 0);
    EXPECT_EQ(s->stored.resetCount, c.resetsAfter);
    EXPECT_EQ(s->stored.sessionStartBalance, 51000);
    // The peak from before the reset (60,000) never comes back.
    EXPECT_EQ(s->stored.highestEquity, 51500);
    StoredValues onDisk;
    ASSERT_TRUE(parseStoredValues(fileText(stateFolder() / (kAccount + ".state")), onDisk));
    EXPECT_EQ(onDisk.resetCount, c.resetsAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResetCount, ::testing::ValuesIn(kResetCases),
                         [](const ::testing::TestParamInfo<ResetCase>& param) {
                             return rowName(param.param.name);
                         });

struct StoredValueCase {
    const char* name;
    const char* key;
    std::string value;  // the entry's text; "" adds the text in `extra` instead
    bool accepted;
    std::string extra = "";
};

void PrintTo(const StoredValueCase& c, std::ostream* os) {
    *os << c.name;
}

// Each figure's bound: 2e12 for a balance, 4e12 for an equity or a day's profit, in millionths.
const std::string kBalanceBound = "2000000000000000000";
const std::string kBeyondBalance = "2000000000000000001";
const std::string kProfitBound = "4000000000000000000";
const std::string kBeyondProfit = "4000000000000000001";

// A best day of 9.2e12 (no day's profit the study can have had) was taken, and the raised
// target showed "-".
const StoredValueCase kStoredValueCases[] = {
    {"best day 9.2e12", "best", "9200000000000000000", false},
    {"best day beyond 4e12", "best", kBeyondProfit, false},
    {"best day at 4e12", "best", kProfitBound, true},
    {"highest equity beyond 4e12", "heq", kBeyondProfit, false},
    {"highest equity at 4e12", "heq", kProfitBound, true},
    {"session start equity beyond 4e12", "dse", kBeyondProfit, false},
    {"account size beyond 2e12", "size", kBeyondBalance, false},
    {"account size at 2e12", "size", kBalanceBound, true},
    {"session start balance beyond 2e12", "dsb", kBeyondBalance, false},
    {"session start balance below -2e12", "dsb", "-" + kBeyondBalance, false},
    {"entered start balance beyond 2e12", "manual", kBeyondBalance, false},
    {"highest close beyond 2e12", "hcl", kBeyondBalance, false},
    {"last balance beyond 2e12", "last", kBeyondBalance, false},
    {"ledger base beyond 2e12", "ledbase", kBeyondBalance, false},
    {"ledger figure below -2e12", "ledcum", "-" + kBeyondBalance, false},
    {"ledger figure at -2e12", "ledcum", "-" + kBalanceBound, true},
    // A chart's number, which a chart symbol's balance is of, is any positive 32-bit number.
    {"source of the largest chart number", "src", "2147483647", true},
    {"source beyond the chart numbers", "src", "2147483648", false},
    {"reset count beyond its bound", "resets", "1000000001", false},
    {"days counted beyond their bound", "tdays", "100001", false},
    // Which of two values is meant is unknown: neither is taken.
    {"days counted given twice", "tdays", "", false, "tdays=3;\ntdays=0;\n"},
};

class StoredValueBound : public StudyFixture,
                         public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(StoredValueBound, BeyondItTheFileIsReportedAndStartedFresh) {
    const StoredValueCase& c = GetParam();
    const std::string peak = peakRecordText(kAccount);
    const std::string record = c.value.empty() ? peak + c.extra : withEntry(peak, c.key, c.value);
    fs::create_directories(stateFolder());
    const fs::path file = stateFolder() / (kAccount + ".state");
    putFileText(file, record);

    sim::Chart& chart = addChart(kAccount, 50000);
    chart.setInputDouble(kInputProfitTarget, 3000);
    chart.setInputFloat(kInputBestDayPercent, 40);
    settleAndEvaluate(chart);

    EXPECT_EQ(readLines(messages(), kAccount), c.accepted ? 0 : 1);
    const InstanceState* s = state(chart);
    ASSERT_NE(s, nullptr);
    if (!c.accepted) {
        EXPECT_EQ(s->stored.highestEquity, 50000);
        EXPECT_EQ(s->stored.bestDay, 0);
        EXPECT_EQ(s->stored.resetCount, 0);
        EXPECT_EQ(s->stored.tradingDaysCounted, 0);
    }
    // Whatever was there, the file now reads back.
    StoredValues onDisk;
    ASSERT_TRUE(parseStoredValues(fileText(file), onDisk)) << fileText(file);
    EXPECT_EQ(onDisk.account, kAccount);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredValueBound, ::testing::ValuesIn(kStoredValueCases),
                         [](const ::testing::TestParamInfo<StoredValueCase>& param) {
                             return rowName(param.param.name);
                         });

// A host clock beyond the trade days the file holds (about 273,000 years either way of 1970):
// the day was written as it was and the file refused at the next start, the peak a trailing
// floor follows lost with it. The day is written at the file's last day, so the peak comes back.
using FarHostClock = StudyFixture;

TEST_F(FarHostClock, KeepsThePeaksInAFileThatReadsBack) {
    for (const int64_t day : {int64_t{105000000}, int64_t{-105000000}}) {
        SCOPED_TRACE(day);
        host.now = hostDateTimeFromUnix(UnixSeconds{day * 86400});
        const std::string account = kAccount + "-" + std::to_string(host.chartCount());
        sim::Chart& chart = addChart(account, 50000);
        host.accounts[account].openProfitLoss = 250;
        settleAndEvaluate(chart);
        ASSERT_EQ(state(chart)->stored.highestEquity, 50250);

        std::string error;
        ASSERT_TRUE(host.restart(error)) << error;
        host.accounts[account].openProfitLoss = 0;
        settleAndEvaluate(chart);

        EXPECT_EQ(readLines(messages(chart.index()), account), 0);
        EXPECT_EQ(state(chart)->stored.highestEquity, 50250);
        StoredValues onDisk;
        ASSERT_TRUE(parseStoredValues(fileText(stateFolder() / (account + ".state")), onDisk));
        EXPECT_EQ(onDisk.tradeDay, day > 0 ? 100000000 : -100000000);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
