// Damaged and hostile state files met by the first call on an account: a file the format
// rejects is reported once and replaced by the first save; one it accepts is used.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/stored_values.h"
#include "study_fixture.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

const std::string kAccount = "TR-55021";
constexpr size_t kReadLimit = 65536;

// A record whose peak (60,000) no fresh start at a balance of 50,000 would produce.
std::string recordText(const std::string& separator = "\n") {
    StoredValues v;
    v.account = kAccount;
    v.initialised = true;
    v.tradeDay = 19723;
    v.accountSize = 50000;
    v.sessionStartBalance = 50000;
    v.sessionStartEquity = 50000;
    v.highestEquity = 60000;
    v.highestClose = 50000;
    v.lastBalance = 50000;
    std::string text = serializeStoredValues(v);
    if (separator != "\n") {
        std::string replaced;
        for (const char c : text) {
            replaced += c == '\n' ? separator : std::string(1, c);
        }
        text = replaced;
    }
    return text;
}

std::string paddedTo(std::string text, size_t size, char pad) {
    text.resize(size, pad);
    return text;
}

struct HostileCase {
    const char* name;
    std::string bytes;
    bool accepted;
};

// Named in test output by its row name, not by its bytes (which include padding).
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<HostileCase> hostileCases() {
    const std::string record = recordText();
    // Without its last ";" and line feed the record ends in the digit of "rdd".
    const std::string open = record.substr(0, record.size() - 2);
    return {
        {"empty file", "", false},
        {"64 KiB + 1, record first, line feeds after", paddedTo(record, kReadLimit + 1, '\n'),
         true},
        {"64 KiB + 1, last digit beyond the read limit",
         std::string(kReadLimit + 1 - open.size(), '\n') + open, false},
        {"1 MiB of one byte", std::string(1 << 20, 'x'), false},
        {"1 MiB, record first, line feeds after", paddedTo(record, 1 << 20, '\n'), true},
        {"NUL bytes after the record", record + std::string(512, '\0'), false},
        {"NUL bytes only", std::string(4096, '\0'), false},
        {"NUL byte inside the account",
         "v=1;acc=TR-55021" + std::string(1, '\0') + record.substr(record.find(";\ninit")), false},
        {"byte-order mark", "\xEF\xBB\xBF" + record, false},
        {"CR LF line ends", recordText("\r\n"), true},
    };
}

class HostileFile : public StudyFixture, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, RejectedFilesAreReportedAndReplacedAcceptedFilesAreUsed) {
    const HostileCase& c = GetParam();
    const std::filesystem::path file = stateFolder() / (kAccount + ".state");
    std::filesystem::create_directories(stateFolder());
    {
        std::ofstream out(file, std::ios::binary);
        out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }

    sim::Chart& chart = addChart(kAccount, 50000);
    settleAndEvaluate(chart);

    const std::string readLine =
        "Veskar | " + kAccount + " | stored values could not be read, starting fresh";
    int readLines = 0;
    for (const std::string& line : messages()) {
        readLines += line == readLine ? 1 : 0;
    }
    EXPECT_EQ(readLines, c.accepted ? 0 : 1);
    EXPECT_TRUE(panel(chart).message.empty()) << panel(chart).message;
    EXPECT_FALSE(panel(chart).lines.empty());

    // Whatever was there, the file is now a whole record of this account.
    StoredValues onDisk;
    const std::string text = fileText(file);
    ASSERT_TRUE(parseStoredValues(text, onDisk)) << text.substr(0, 400);
    EXPECT_EQ(onDisk.account, kAccount);
    EXPECT_EQ(onDisk.highestEquity, c.accepted ? 60000 : 50000);
    if (!c.accepted) {
        EXPECT_EQ(text, serializeStoredValues(onDisk));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvel::veskar::testing
