// Absurd readings from the host through the whole call cycle: what the user sees, and that no
// file outside the state folder is created or touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/account_name.h"
#include "settings/registration.h"
#include "store/state_file.h"
#include "study_fixture.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

enum class DataFolder { Normal, Empty, Absent, Missing, UnderAFile };

struct BadValueCase {
    const char* name = "";
    double balance = 50000;
    double quantity = 0;
    std::string account = "TR-55021";
    DataFolder dataFolder = DataFolder::Normal;
    // What the user sees: a panel message, or the rule rows when empty; no panel at all when
    // the settle gate never opens.
    std::string panelMessage = "";
    bool panelShown = true;
    // A Message Log line expected among the call's lines; "{file}" stands for the state file.
    std::string logLine = "";
    bool fileWritten = true;
};

// Named in test output by its row name, not by its bytes (which include padding).
void PrintTo(const BadValueCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNoBalanceNote =
    "This connection reports no account balance: enter the account size or today's session "
    "start balance.";
const std::string kChartSymbolLine =
    "Veskar | TR-55021 | Equity source: chart symbol (the trading service reports no account "
    "balance)";
const std::string kCouldNotWrite = "Veskar | could not write {file}";

std::vector<BadValueCase> badValueCases() {
    auto noBalance = [](const char* name, double balance) {
        BadValueCase c;
        c.name = name;
        c.balance = balance;
        c.panelMessage = kNoBalanceNote;
        c.logLine = kChartSymbolLine;
        c.fileWritten = false;
        return c;
    };
    auto account = [](const char* name, std::string text) {
        BadValueCase c;
        c.name = name;
        c.account = std::move(text);
        return c;
    };
    // Refused: the file holds the name whole, within what the load reads.
    auto longAccount = [](const char* name, std::string text) {
        BadValueCase c;
        c.name = name;
        c.account = std::move(text);
        c.panelMessage = kLongAccountNameMessage;
        c.fileWritten = false;
        return c;
    };
    auto folder = [](const char* name, DataFolder kind, bool written) {
        BadValueCase c;
        c.name = name;
        c.dataFolder = kind;
        c.fileWritten = written;
        if (!written) {
            c.logLine = kCouldNotWrite;
        }
        return c;
    };
    BadValueCase nanQuantity;
    nanQuantity.name = "position quantity NaN";
    nanQuantity.quantity = kNaN;
    nanQuantity.panelShown = false;
    nanQuantity.logLine =
        "Veskar | TR-55021 | Equity source: account data (cash balance 50,000.00 reported)";
    nanQuantity.fileWritten = false;
    return {
        noBalance("balance NaN", kNaN),
        noBalance("balance plus infinity", kInf),
        noBalance("balance minus infinity", -kInf),
        // Beyond the largest accepted amount, 1e12: 9.3e12 was once used and stored as 0.
        noBalance("balance 9.3e12", 9.3e12),
        noBalance("balance 2e12", 2e12),
        noBalance("balance 1e13", 1e13),
        noBalance("balance minus 1e13", -1e13),
        noBalance("balance 0.5", 0.5),
        noBalance("balance negative", -2500),
        nanQuantity,
        account("account of 4096 bytes", std::string(4096, 'A')),
        longAccount("account of 10000 bytes", std::string(10000, 'A')),
        account("account with dot dot", "../../outside"),
        account("account with slash", "a/b/c"),
        account("account with backslash", "a\\..\\b"),
        account("account with colon", "C:evil"),
        account("account not UTF-8", "\xFF\xFE\x80\xC3("),
        folder("data folder empty", DataFolder::Empty, true),
        folder("data folder absent", DataFolder::Absent, true),
        folder("data folder missing", DataFolder::Missing, false),
        folder("data folder under a regular file", DataFolder::UnderAFile, false),
    };
}

struct Entry {
    bool directory;
    std::string content;
};

// Every path below root with its content, to see what a call created or changed.
std::map<fs::path, Entry> snapshot(const fs::path& root) {
    std::map<fs::path, Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        entries[item.path()] = {item.is_directory(),
                                item.is_directory() ? "" : fileText(item.path())};
    }
    return entries;
}

bool isWithin(const fs::path& path, const fs::path& folder) {
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// Restores the working directory the test changed.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const fs::path& path) : saved_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(saved_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    fs::path saved_;
};

class BadHostValues : public StudyFixture, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadHostValues, UserSeesTheRightThingAndOnlyTheStateFolderChanges) {
    const BadValueCase& c = GetParam();
    // The sandbox holds the data folder and neighbours that must stay as they are.
    const fs::path sandbox = folder;
    fs::create_directories(sandbox / "outside");
    std::ofstream(sandbox / "outside" / "keep.txt") << "keep";
    std::ofstream(sandbox / "plain.txt") << "a regular file";
    fs::path stateFolderPath = sandbox / "data" / "KorvelVeskar";
    std::optional<WorkingDirectory> cwd;
    switch (c.dataFolder) {
        case DataFolder::Normal:
            fs::create_directories(sandbox / "data");
            host.dataFolder = (sandbox / "data").string();
            break;
        case DataFolder::Empty:
        case DataFolder::Absent:
            cwd.emplace(sandbox);
            host.dataFolder = "";
            host.dataFolderAbsent = c.dataFolder == DataFolder::Absent;
            stateFolderPath = sandbox / "KorvelVeskar";
            break;
        case DataFolder::Missing:
            host.dataFolder = (sandbox / "missing" / "deeper").string();
            stateFolderPath = sandbox / "missing" / "deeper" / "KorvelVeskar";
            break;
        case DataFolder::UnderAFile:
            host.dataFolder = (sandbox / "plain.txt" / "data").string();
            stateFolderPath = sandbox / "plain.txt" / "data" / "KorvelVeskar";
            break;
    }
    const auto before = snapshot(sandbox);

    sim::Chart& chart = addChart(c.account, c.balance);
    chart.position = ChartPosition{c.quantity, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        host.call(chart);
    }
    const std::string stateFile =
        (stateFolderPath / (accountFileStem(c.account) + ".state")).string();

    // What the user sees.
    InstanceState* s = state(chart);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->panelReady, c.panelShown);
    if (c.panelShown) {
        EXPECT_EQ(s->panel.message, c.panelMessage);
        EXPECT_EQ(s->panel.lines.empty(), !c.panelMessage.empty());
    }
    const std::vector<std::string> lines = messages();
    if (!c.logLine.empty()) {
        std::string expected = c.logLine;
        const size_t at = expected.find("{file}");
        if (at != std::string::npos) {
            expected.replace(at, 6, stateFile);
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << "missing: " << expected;
    }
    for (const std::string& line : lines) {
        EXPECT_LE(line.find("Equity source") == std::string::npos ? 0 : line.size(), 255u);
    }

    // The state file, and nothing else.
    EXPECT_EQ(fs::exists(stateFile), c.fileWritten);
    const auto after = snapshot(sandbox);
    for (const auto& [path, entry] : after) {
        const auto old = before.find(path);
        if (old != before.end() && old->second.content == entry.content) {
            continue;
        }
        EXPECT_TRUE(isWithin(path, stateFolderPath)) << "created or changed: " << path;
    }
    for (const auto& [path, entry] : before) {
        EXPECT_TRUE(after.count(path) == 1) << "removed: " << path;
    }
    if (c.fileWritten) {
        EXPECT_EQ(fs::path(stateFile).parent_path(), stateFolderPath);
    }

    // Everything the study made is gone with its folder before the working directory returns.
    host.lastCall(chart);
    std::error_code ignored;
    fs::remove_all(stateFolderPath, ignored);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadHostValues, ::testing::ValuesIn(badValueCases()),
                         [](const ::testing::TestParamInfo<BadValueCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// The balance built from the chart symbol's closed-trade figure, based at a cumulative -800:
// one unusable reading was taken as 0, the balance jumped 800 and the raised peak was saved
// (a trailing intraday floor of 48,800.00 instead of 48,000.00, kept after a restart).
using BadClosedProfit = StudyFixture;

TEST_F(BadClosedProfit, UnusableReadingNeverMovesABasedLedger) {
    const double readings[] = {kNaN, kInf, -kInf, 2e12, -2e12, 9.3e12};
    for (const double reading : readings) {
        SCOPED_TRACE(reading);
        const std::string account = "LEDGER" + std::to_string(host.chartCount());
        sim::Chart& chart = addChart(account, 0);
        chart.setInputDouble(kInputAccountSize, 50000);
        chart.setInputInt(kInputRulePreset, 1);  // trailing intraday, stops at start
        chart.position = ChartPosition{0, 0, -800, 0};
        settleAndEvaluate(chart);
        ASSERT_TRUE(state(chart)->stored.ledgerInitialised);
        ASSERT_EQ(state(chart)->stored.lastBalance, 50000);

        chart.position->closedProfitLoss = reading;
        for (int i = 0; i < 3; ++i) {
            advanceSeconds(6);
            host.call(chart);
        }
        EXPECT_EQ(state(chart)->stored.lastBalance, 50000);
        EXPECT_EQ(state(chart)->stored.highestEquity, 50000);

        // Back to a usable figure: the ledger goes on from where it was, and so does the file.
        chart.position->closedProfitLoss = -700;
        advanceSeconds(6);
        settleAndEvaluate(chart);
        EXPECT_EQ(state(chart)->stored.lastBalance, 50100);
        EXPECT_EQ(state(chart)->stored.highestEquity, 50100);
        StoredValues onDisk;
        ASSERT_TRUE(parseStoredValues(fileText(stateFolder() / (account + ".state")), onDisk));
        EXPECT_EQ(onDisk.highestEquity, 50100);
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
