// Damaged and hostile state files met by the first call on an account: a file the format
// rejects is reported once and replaced by the first save; one it accepts is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "interface/windows_headers.h"
#else
#include <sys/stat.h>
#endif

#include "store/stored_values.h"
#include "study_fixture.h"
#include "tools/state_file_probe.h"

namespace korvel::veskar::testing {
namespace {

const std::string kAccount = "TR-55021";
constexpr size_t kReadLimit = 65536;

// kAccount's peak record, with its lines ended by separator.
std::string recordText(const std::string& separator = "\n") {
    std::string text = peakRecordText(kAccount);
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

// Entries that are not a plain file of the state folder, named like the state file or its
// temporary file: no link is written through, no call blocks, nothing outside changes.
enum class Entry { SymbolicLink, DanglingLink, HardLink, Fifo, ReadOnlyFile };

struct LinkCase {
    const char* name;
    Entry entry;
    bool temporary;  // named like the temporary file, else like the state file
    bool reported;   // "could not be read, starting fresh" once
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

const LinkCase kLinkCases[] = {
    {"temporary file a symbolic link to a file outside", Entry::SymbolicLink, true, false},
    {"temporary file a dangling symbolic link", Entry::DanglingLink, true, false},
    {"temporary file a hard link to a file outside", Entry::HardLink, true, false},
    {"temporary file a FIFO", Entry::Fifo, true, false},
    {"state file a FIFO", Entry::Fifo, false, true},
    // Left by an earlier attempt or a copy; natively it blocks only a user without the right to
    // change it, under Wine any user.
    {"temporary file read-only", Entry::ReadOnlyFile, true, false},
};

// A symbolic link made the way the system makes it. Under Wine, where Windows programs cannot
// make one, it is made on the Unix side: Wine follows such a link like a plain file.
void makeSymbolicLink(const std::filesystem::path& target, const std::filesystem::path& link,
                      std::error_code& ec) {
    std::filesystem::create_symlink(target, link, ec);
#ifdef _WIN32
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!ec || unixName == nullptr) {
        return;
    }
    auto unixPath = [&](const std::filesystem::path& path) {
        char* name = unixName(path.wstring().c_str());
        std::string text = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return std::wstring(text.begin(), text.end());
    };
    std::wstring command =
        L"Z:\\bin\\ln -s \"" + unixPath(target) + L"\" \"" + unixPath(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &info)) {
        // Wine does not pass on the exit code of a Unix program; the test sees the result.
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
        ec.clear();
    }
#endif
}

class LinkedEntry : public StudyFixture, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedEntry, IsReplacedNeverWrittenThroughAndNeverBlocks) {
    const LinkCase& c = GetParam();
    namespace fs = std::filesystem;
    const fs::path file = stateFolder() / (kAccount + ".state");
    const fs::path entry = c.temporary ? fs::path(file.string() + ".tmp") : file;
    const fs::path outside = folder / "outside.txt";
    fs::create_directories(stateFolder());
    putFileText(outside, "outside");
    std::error_code ec;
    switch (c.entry) {
        case Entry::SymbolicLink:
#ifdef _WIN32
            // Windows links are reparse points, refused by their attributes. A Unix link that
            // Wine shows in a Windows folder is followed by every Win32 call, deleting included
            // (the target goes), and Windows programs cannot make one.
            GTEST_SKIP() << "under Wine a Unix link to a file cannot be told from the file";
#endif
            makeSymbolicLink(outside, entry, ec);
            break;
        case Entry::DanglingLink:
            fs::remove(outside);
            makeSymbolicLink(outside, entry, ec);
            break;
        case Entry::HardLink:
            fs::create_hard_link(outside, entry, ec);
            break;
        case Entry::Fifo:
#ifdef _WIN32
            GTEST_SKIP() << "Windows has no FIFO inside a folder; device names are covered by "
                            "the file name tests";
#else
            if (mkfifo(entry.string().c_str(), 0644) != 0) {
                ec = std::error_code(errno, std::generic_category());
            }
#endif
            break;
        case Entry::ReadOnlyFile:
            putFileText(entry, "v=1;\nacc=TR-55021;\ninit=1;\nday=20");
            fs::permissions(
                entry, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, ec);
            break;
    }
    if (ec) {
        GTEST_SKIP() << "this file system refuses the entry: " << ec.message();
    }

    sim::Chart& chart = addChart(kAccount, 50000);
    settleAndEvaluate(chart);

    const std::string readLine =
        "Veskar | " + kAccount + " | stored values could not be read, starting fresh";
    const std::vector<std::string> lines = messages();
#ifdef _WIN32
    // Under Wine a dangling Unix link can be neither seen nor deleted through Windows calls:
    // the save is refused and reported, and still creates nothing outside.
    if (c.entry == Entry::DanglingLink && !fs::exists(file)) {
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "Veskar | could not write " + utf8Of(file)), 1);
        EXPECT_FALSE(fs::exists(outside));
        return;
    }
#endif
    EXPECT_EQ(std::count(lines.begin(), lines.end(), readLine), c.reported ? 1 : 0);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("could not write"), std::string::npos) << line;
    }

    // The state file is now a plain file holding this account's record.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    StoredValues onDisk;
    const std::string text = fileText(file);
    ASSERT_TRUE(parseStoredValues(text, onDisk)) << text;
    EXPECT_EQ(onDisk.account, kAccount);
    EXPECT_EQ(fs::symlink_status(fs::path(file.string() + ".tmp")).type(),
              fs::file_type::not_found);

    // Nothing outside the state folder was created or changed.
    if (c.entry == Entry::DanglingLink) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
    } else {
        EXPECT_EQ(fileText(outside), "outside");
    }
    std::vector<fs::path> inFolder;
    for (const auto& item : fs::directory_iterator(folder)) {
        inFolder.push_back(item.path().filename());
    }
    const size_t expected = c.entry == Entry::DanglingLink ? 1 : 2;
    EXPECT_EQ(inFolder.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkedEntry, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvel::veskar::testing
