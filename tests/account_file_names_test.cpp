// Account names that make awkward file names on Windows, through the whole call cycle: device
// names, accounts that differ only in letter case, and files kept under a name of the past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "host/store_access.h"
#include "platform/env.h"
#include "store/state_file.h"
#include "store/stored_values.h"
#include "study_fixture.h"
#include "test_files.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;

std::string readLineOf(const std::string& account) {
    return "Veskar | " + account + " | stored values could not be read, starting fresh";
}

int countOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

using AccountFileNames = StudyFixture;

// Under Windows "CON.state" is the console and "COM1.state" a serial port: such a call never
// saved, or never returned.
TEST_F(AccountFileNames, DeviceNamedAccountsSaveAndLoadTheirOwnFile) {
    const std::vector<std::string> accounts = {"CON",  "PRN",  "AUX",  "NUL",  "COM0", "COM1",
                                               "COM9", "LPT0", "LPT1", "LPT9", "con",  "Aux"};
    for (const std::string& account : accounts) {
        sim::Chart& chart = addChart(account, 50000);
        host.accounts[account].openProfitLoss = 250;
        settleAndEvaluate(chart);
    }
    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    for (int32_t i = 0; i < host.chartCount(); ++i) {
        const std::string& account = accounts[static_cast<size_t>(i)];
        SCOPED_TRACE(account);
        host.accounts[account].openProfitLoss = 0;
        settleAndEvaluate(host.chart(i));
        const std::string stem = accountFileStem(account);
        EXPECT_EQ(stem.substr(0, account.size() + 1), account + "-");
        const fs::path file = stateFolder() / (stem + ".state");
        StoredValues onDisk;
        ASSERT_TRUE(parseStoredValues(fileText(file), onDisk)) << file;
        EXPECT_EQ(onDisk.account, account);
        // The peak of the first run came back from the file.
        EXPECT_EQ(state(host.chart(i))->stored.highestEquity, 50250);
        EXPECT_EQ(countOf(messages(i), readLineOf(account)), 0);
    }
    for (const auto& item : fs::directory_iterator(stateFolder())) {
        EXPECT_FALSE(isWindowsDeviceName(item.path().stem().string())) << item.path();
    }
}

// On a case-insensitive file system Abc and ABC shared one file and wiped each other's peaks
// at every switch.
TEST_F(AccountFileNames, AccountsDifferingInLetterCaseKeepTheirOwnValues) {
    sim::Chart& chart = addChart("Abc", 50000);
    host.accounts["ABC"] = sim::AccountInfo{70000, 0, false, std::nullopt};
    host.accounts["Abc"].openProfitLoss = 500;
    settleAndEvaluate(chart);
    for (int round = 0; round < 2; ++round) {
        chart.setInputText(0, "ABC");
        settleAndEvaluate(chart);
        chart.setInputText(0, "Abc");
        settleAndEvaluate(chart);
    }
    EXPECT_EQ(countOf(messages(), readLineOf("Abc")), 0);
    EXPECT_EQ(countOf(messages(), readLineOf("ABC")), 0);
    EXPECT_EQ(state(chart)->stored.highestEquity, 50500);
    EXPECT_EQ(state(chart)->stored.account, "Abc");
    EXPECT_NE(accountFileStem("Abc"), accountFileStem("ABC"));
    EXPECT_TRUE(fs::exists(stateFolder() / (accountFileStem("Abc") + ".state")));
    EXPECT_TRUE(fs::exists(stateFolder() / "ABC.state"));
}

// Values kept under the name an account had before the letter-case rule (or before COM0 and
// LPT0 counted as devices) are taken over while nothing was saved under the new name; another
// account's file under that name is not.
TEST_F(AccountFileNames, FileUnderTheOldNameIsTakenOverWhenItIsThisAccounts) {
    fs::create_directories(stateFolder());
    putFileText(stateFolder() / "a_b.state", peakRecordText("a_b"));
    putFileText(stateFolder() / "COM0.state", peakRecordText("COM0"));
    putFileText(stateFolder() / "Eval_1.state", peakRecordText("EVAL_1"));

    for (const std::string account : {"a_b", "COM0"}) {
        SCOPED_TRACE(account);
        sim::Chart& mine = addChart(account, 50000);
        settleAndEvaluate(mine);
        EXPECT_EQ(state(mine)->stored.highestEquity, 60000);
        EXPECT_EQ(countOf(messages(host.chartCount() - 1), readLineOf(account)), 0);
        StoredValues onDisk;
        const fs::path renamed = stateFolder() / (accountFileStem(account) + ".state");
        ASSERT_NE(renamed.filename(), account + ".state");
        ASSERT_TRUE(parseStoredValues(fileText(renamed), onDisk));
        EXPECT_EQ(onDisk.highestEquity, 60000);
    }

    // Not this account's: a fresh start, and nothing to report about a file that is not ours.
    sim::Chart& foreign = addChart("Eval_1", 50000);
    settleAndEvaluate(foreign);
    EXPECT_EQ(state(foreign)->stored.highestEquity, 50000);
    EXPECT_EQ(countOf(messages(2), readLineOf("Eval_1")), 0);
    EXPECT_EQ(fileText(stateFolder() / "Eval_1.state"), peakRecordText("EVAL_1"));
}

struct SharedFileCase {
    const char* name;
    std::string first;
    std::string second;
    std::string firstFile;   // the usual file of the first, which the first one keeps
    std::string secondKept;  // the bytes of the second name its file names keep
    bool sharedEverywhere;   // else only where file names differ in letter case alone
};

void PrintTo(const SharedFileCase& c, std::ostream* os) {
    *os << c.name;
}

bool sameIgnoringLetterCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// Two names whose usual files are one file: each save replaced the other account's record, and
// after a restart one of them started fresh, its breach gone. The first pair shares a stem and
// its hash (found by a short search); the second pair's file names differ in letter case only,
// one file on Windows' case-insensitive file system.
const SharedFileCase kSharedFileCases[] = {
    {"stem and hash", "EVAL./|*50K", "EVAL@~]^50K", "EVAL____50K-775f4380.state", "EVAL____50K",
     true},
    {"letter case", "Eval 50K", "EVAL_50K-AE9ADDE9", "Eval_50K-ae9adde9.state", "EVAL_50K-AE9ADDE9",
     false},
};

class AccountsSharingAFileName : public StudyFixture,
                                 public ::testing::WithParamInterface<SharedFileCase> {};

TEST_P(AccountsSharingAFileName, KeepTheirOwnFiles) {
    const SharedFileCase& c = GetParam();
    const std::string& first = c.first;
    const std::string& second = c.second;
    ASSERT_EQ(accountFileStem(first) + ".state", c.firstFile);
    ASSERT_TRUE(sameIgnoringLetterCase(accountFileStem(second), accountFileStem(first)));
    const bool shared = c.sharedEverywhere || kSystemFileNames == FileNames::CaseInsensitive;

    sim::Chart& up = addChart(first, 50000);
    sim::Chart& down = addChart(second, 50000);
    settleAndEvaluate(up);
    settleAndEvaluate(down);
    host.accounts[first].openProfitLoss = 250;
    settleAndEvaluate(up);
    host.accounts[second].cashBalance = 48900;
    settleAndEvaluate(down);
    advanceSeconds(10);
    settleAndEvaluate(up);
    settleAndEvaluate(down);
    ASSERT_EQ(state(down)->stored.levelAlerted[RuleId::DailyLoss], 3);

    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    host.accounts[first].openProfitLoss = 0;
    settleAndEvaluate(host.chart(0));
    settleAndEvaluate(host.chart(1));

    EXPECT_EQ(state(host.chart(0))->stored.highestEquity, 50250);
    EXPECT_EQ(state(host.chart(1))->stored.levelAlerted[RuleId::DailyLoss], 3);
    EXPECT_EQ(state(host.chart(1))->stored.sessionStartBalance, 50000);
    for (int32_t i = 0; i < 2; ++i) {
        for (const std::string& line : messages(i)) {
            EXPECT_EQ(line.find("could not"), std::string::npos) << line;
        }
    }
    // The first account keeps its usual file, and each file holds one account.
    StoredValues onDisk;
    ASSERT_TRUE(parseStoredValues(fileText(stateFolder() / c.firstFile), onDisk));
    EXPECT_EQ(onDisk.account, first);
    std::vector<std::string> held;
    for (const auto& item : fs::directory_iterator(stateFolder())) {
        ASSERT_TRUE(parseStoredValues(fileText(item.path()), onDisk)) << item.path();
        held.push_back(onDisk.account);
    }
    std::sort(held.begin(), held.end());
    std::vector<std::string> accounts = {first, second};
    std::sort(accounts.begin(), accounts.end());
    EXPECT_EQ(held, accounts);
    // Where the usual files are one, the second account's own file: its kept bytes with the
    // 64-bit hash.
    const std::string secondFile =
        pathOfUtf8(stateFilePath(storeAccessOf(host.chart(1).sc()).folder, second))
            .filename()
            .string();
    if (shared) {
        const std::string& kept = c.secondKept;
        EXPECT_EQ(secondFile.substr(0, kept.size() + 1), kept + "-");
        EXPECT_EQ(secondFile.size(), kept.size() + 1 + 16 + std::string(".state").size());
    } else {
        EXPECT_EQ(secondFile, accountFileStem(second) + ".state");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountsSharingAFileName, ::testing::ValuesIn(kSharedFileCases),
                         [](const ::testing::TestParamInfo<SharedFileCase>& param) {
                             std::string name;
                             for (const char ch : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvel::veskar::testing
