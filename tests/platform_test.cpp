// The operating-system layer, with real files in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "platform/env.h"
#include "test_files.h"

namespace korvel::veskar {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::pathOfUtf8;
using testing::putFileText;
using testing::utf8Of;

// Builds text in which a lost, repeated or swapped chunk shows. Steps of 7 run through all 26
// letters before repeating, and i / 4096 adds one more letter of shift per 4096-byte chunk. Chunk
// 0 starts with 'a'; at i = 4096 the sum is 28673, which leaves 21 modulo 26, so chunk 1 starts
// with 'v'. The first 26 chunks all start with different letters.
std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    return bytes;
}

// Gives each test its own folder under the system's temporary folder and removes it afterwards.
// The random number keeps processes running side by side apart, and the counter does the same for
// tests within one process.
class PlatformFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("veskar-platform-" + std::to_string(random()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The overload taking an error code does not throw on an operating-system error, so a file
        // that cannot be removed does not fail a test that has already passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST(PlatformKey, InstanceKeyIsNonZeroAndStable) {
    const uint32_t key = instanceKey();
    EXPECT_NE(key, 0u);
    EXPECT_EQ(instanceKey(), key);
}

TEST(PlatformKey, PathSeparatorMatchesTheSystem) {
#ifdef _WIN32
    EXPECT_EQ(pathSeparator(), '\\');
#else
    EXPECT_EQ(pathSeparator(), '/');
#endif
}

TEST_F(PlatformFiles, ReadOfAMissingFileFails) {
    // Only the result is checked here; what a failed read leaves in the text is not pinned down.
    std::string text = "left over";
    EXPECT_FALSE(defaultEnv().readWholeFile(utf8Of(dir_ / "absent.state"), text));
}

TEST_F(PlatformFiles, ReadStopsOnceTheTextHoldsSixtyFourKibibytes) {
    // 4096-byte chunks are appended while the text holds fewer than 65536 bytes.
    struct Case {
        size_t size;
        size_t expected;
    };
    // The sizes sit on both sides of each boundary. 65535 bytes are 15 full chunks (61440) and one
    // of 4095, still below the limit, so everything is kept. 65537 bytes reach exactly 65536 after
    // 16 chunks, and the last byte is never appended.
    const Case cases[] = {{0, 0},         {1, 1},         {4096, 4096},
                          {4097, 4097},   {65535, 65535}, {65536, 65536},
                          {65537, 65536}, {70000, 65536}, {200000, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path file = dir_ / ("read-" + std::to_string(c.size));
        const std::string bytes = patternBytes(c.size);
        putFileText(file, bytes);
        // The old content must be replaced, not appended to: the empty file expects a size of 0,
        // which "stale" would make 5.
        std::string text = "stale";
        ASSERT_TRUE(defaultEnv().readWholeFile(utf8Of(file), text));
        EXPECT_EQ(text.size(), c.expected);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of up to 65536
        // bytes.
        EXPECT_TRUE(text == bytes.substr(0, c.expected));
    }
}

TEST_F(PlatformFiles, WriteCreatesReplacesAndLeavesNoTemporaryFile) {
    const fs::path file = dir_ / "TR-55021.state";
    const fs::path temporary = dir_ / "TR-55021.state.tmp";
    // Carriage returns and zero bytes must reach the disk untranslated.
    const std::string texts[] = {std::string("v=1;\nacc=a;\r\n\0x;", 17), "longer text\n", "short",
                                 ""};
    // The texts shrink from 17 bytes to 12, 5 and 0, so a write that failed to cut off the
    // previous content would leave a visible tail. The explicit length of 17 is needed to get past
    // the embedded zero byte; it also takes in the literal's own terminator.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(writeFileReplacing(defaultEnv(), utf8Of(file), text));
        EXPECT_EQ(fileText(file), text);
        EXPECT_FALSE(fs::exists(temporary));
        std::string readBack;
        ASSERT_TRUE(defaultEnv().readWholeFile(utf8Of(file), readBack));
        EXPECT_EQ(readBack, text);
    }
}

TEST_F(PlatformFiles, ReplaceReadsTheCurrentTextAndHoldsOffAnotherWriter) {
    const std::string file = utf8Of(dir_ / "TR-55021.state");
    bool sawMissing = false;
    // With no file on disk the callback gets a null pointer rather than an empty text, and what it
    // returns becomes the file's content.
    ASSERT_EQ(replaceFile(defaultEnv(), file,
                          [&](const std::string* current) {
                              sawMissing = current == nullptr;
                              return std::string("first");
                          }),
              ReplaceResult::Replaced);
    EXPECT_TRUE(sawMissing);

    // A second save that starts while the first one holds the file fails and changes nothing,
    // so it cannot overwrite what the first one merged.
    // It is told apart as busy, which the study tries again at its next call.
    ReplaceStatus inner{ReplaceResult::Replaced, SystemStatus{}};
    // The second save runs inside the first one's callback, after the current text was read and
    // before the merged text is written. Since inner starts out as Replaced, the Busy check below
    // can only pass if the nested call really ran and was refused.
    ASSERT_EQ(replaceFile(defaultEnv(), file,
                          [&](const std::string* current) {
                              EXPECT_NE(current, nullptr);
                              // EXPECT_NE does not stop the callback, so the null case still needs
                              // its own branch before the pointer is followed.
                              std::string merged = current != nullptr ? *current : "";
                              inner = replaceFile(defaultEnv(), file, [](const std::string*) {
                                  return std::string("other");
                              });
                              return merged + "+second";
                          }),
              ReplaceResult::Replaced);
    EXPECT_EQ(inner, ReplaceResult::Busy);
    EXPECT_FALSE(inner.system.ok);
    // "first" was read and "+second" added to it; the refused "other" must not appear.
    EXPECT_EQ(fileText(dir_ / "TR-55021.state"), "first+second");
    EXPECT_FALSE(fs::exists(dir_ / "TR-55021.state.tmp"));

    // Once it is done, the next writer gets through.
    EXPECT_TRUE(writeFileReplacing(defaultEnv(), file, "third"));
    EXPECT_EQ(fileText(dir_ / "TR-55021.state"), "third");
}

TEST_F(PlatformFiles, StaleTemporaryFileFromAnInterruptedWriteIsHarmless) {
    const fs::path file = dir_ / "a.state";
    const fs::path temporary = dir_ / "a.state.tmp";
    ASSERT_TRUE(writeFileReplacing(defaultEnv(), utf8Of(file), "old text"));
    // A crash after the temporary was written but before the rename.
    putFileText(temporary, "half-written new text that is longer than the old");

    std::string text;
    ASSERT_TRUE(defaultEnv().readWholeFile(utf8Of(file), text));
    EXPECT_EQ(text, "old text");

    ASSERT_TRUE(writeFileReplacing(defaultEnv(), utf8Of(file), "new"));
    EXPECT_EQ(fileText(file), "new");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(PlatformFiles, WriteIntoAMissingFolderFailsAndTouchesNothing) {
    const fs::path file = dir_ / "missing" / "a.state";
    EXPECT_FALSE(writeFileReplacing(defaultEnv(), utf8Of(file), "text"));
    // The write must not create the parent folder on its own.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(PlatformFiles, FailedRenameReportsFailure) {
    // The target is a folder, so the temporary file cannot replace it.
    const fs::path target = dir_ / "occupied.state";
    fs::create_directory(target);
    EXPECT_FALSE(writeFileReplacing(defaultEnv(), utf8Of(target), "text"));
    EXPECT_TRUE(fs::is_directory(target));
}

// A failure carries the system's own reason, which the caller may show; the calls that find
// their work already done report success.
TEST_F(PlatformFiles, FailuresCarryTheSystemsReason) {
#ifdef _WIN32
    // Windows tells a missing file from a missing folder, while POSIX reports ENOENT for both, so
    // the cases name two constants that are equal there.
    constexpr int32_t kNoFile = 2;    // ERROR_FILE_NOT_FOUND
    constexpr int32_t kNoFolder = 3;  // ERROR_PATH_NOT_FOUND
#else
    constexpr int32_t kNoFile = ENOENT;
    constexpr int32_t kNoFolder = ENOENT;
#endif
    std::string text;
    const fs::path occupied = dir_ / "occupied.state";
    // Must exist before the array below is built, because the calls under test run inside its
    // initialiser, in the order listed. The loop afterwards only looks at the stored statuses.
    fs::create_directory(occupied);
    struct Case {
        const char* what;
        SystemStatus status;
        int32_t code;  // -1: any code but 0
    };
    const Case cases[] = {
        {"read of a missing file", defaultEnv().readWholeFile(utf8Of(dir_ / "absent.state"), text),
         kNoFile},
        {"write into a missing folder",
         writeFileReplacing(defaultEnv(), utf8Of(dir_ / "missing" / "a.state"), "text"), kNoFolder},
        {"rename over a folder", writeFileReplacing(defaultEnv(), utf8Of(occupied), "text"), -1},
        {"folder in a missing folder", defaultEnv().createFolder(utf8Of(dir_ / "x" / "y")),
         kNoFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.status.ok);
        // The code for renaming over a folder is not fixed here, only that there is one.
        if (c.code == -1) {
            EXPECT_NE(c.status.code, 0);
        } else {
            EXPECT_EQ(c.status.code, c.code) << reasonText(c.status);
        }
        EXPECT_FALSE(reasonText(c.status).empty());
    }

    // The folder already exists and the file was never there, yet both calls count as done.
    EXPECT_TRUE(defaultEnv().createFolder(utf8Of(dir_)));
    EXPECT_TRUE(defaultEnv().deleteFile(utf8Of(dir_ / "absent.state")));
    const SystemStatus written = writeFileReplacing(defaultEnv(), utf8Of(dir_ / "a.state"), "text");
    EXPECT_TRUE(written) << reasonText(written);
    EXPECT_EQ(reasonText(written), "");
}

TEST_F(PlatformFiles, NonAsciiPathsAreUsedAsUtf8) {
    // The names mix characters of two and three UTF-8 bytes. The checks go through pathOfUtf8, so
    // a layer that read the bytes in another encoding would create a different name and be
    // noticed.
    const std::string folder = utf8Of(dir_) + pathSeparator() + "Konto \xC3\xA9\xE2\x82\xAC";
    ASSERT_TRUE(defaultEnv().createFolder(folder));
    ASSERT_TRUE(fs::is_directory(pathOfUtf8(folder)));

    const std::string file = folder + pathSeparator() + "\xC3\xA9t\xC3\xA9.state";
    ASSERT_TRUE(writeFileReplacing(defaultEnv(), file, "v=1;\n"));
    EXPECT_EQ(fileText(pathOfUtf8(file)), "v=1;\n");
    std::string text;
    ASSERT_TRUE(defaultEnv().readWholeFile(file, text));
    EXPECT_EQ(text, "v=1;\n");

    EXPECT_TRUE(defaultEnv().deleteFile(file));
    EXPECT_FALSE(fs::exists(pathOfUtf8(file)));
}

TEST_F(PlatformFiles, CreateFolderAndDeleteFileIgnoreWhatIsAlreadyDone) {
    const std::string folder = utf8Of(dir_ / "KorvelVeskar");
    EXPECT_TRUE(defaultEnv().createFolder(folder));
    EXPECT_TRUE(defaultEnv().createFolder(folder));
    EXPECT_TRUE(fs::is_directory(dir_ / "KorvelVeskar"));

    // Only the last level is created.
    EXPECT_FALSE(defaultEnv().createFolder(utf8Of(dir_ / "x" / "y")));
    // Creating "x/y" must fail without leaving "x" behind.
    EXPECT_FALSE(fs::exists(dir_ / "x"));

    const fs::path file = dir_ / "KorvelVeskar" / "gone.state";
    putFileText(file, "x");
    EXPECT_TRUE(defaultEnv().deleteFile(utf8Of(file)));
    EXPECT_FALSE(fs::exists(file));
    // The second delete finds nothing and still succeeds.
    EXPECT_TRUE(defaultEnv().deleteFile(utf8Of(file)));
}

TEST(PlatformHeapText, CopyIsTerminatedAndHoldsExactlyTheGivenBytes) {
    struct Case {
        const char* text;
        size_t length;
        const char* expected;
    };
    // "Segoe UI" with length 5 shows that the length decides, not the source's terminator: the
    // copy must get its own zero after "Segoe". An empty text still yields a real block, not null.
    const Case cases[] = {{"Arial", 5, "Arial"}, {"Segoe UI", 5, "Segoe"}, {"", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char* copy = copyTextToHeap(c.text, c.length);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, c.text);
        EXPECT_STREQ(copy, c.expected);
        // The caller owns the copy and hands it back through the matching release function.
        releaseHeapText(copy);
    }
}

#ifdef _WIN32
TEST(PlatformWide, Utf8ToWideConvertsWholeCharacters) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // wchar_t has 16 bits on Windows, so the last case, U+1F600, needs a surrogate pair. 0x1F600 -
    // 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits 0x200 give
    // 0xDE00.
    const Case cases[] = {
        {"", L""},
        {"C:\\Data\\TR-55021.state", L"C:\\Data\\TR-55021.state"},
        {"\xC3\xA9", std::wstring(1, wchar_t{0x00E9})},
        {"\xE2\x82\xAC", std::wstring(1, wchar_t{0x20AC})},
        {"\xF0\x9F\x98\x80", std::wstring{wchar_t{0xD83D}, wchar_t{0xDE00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide);
    }
}
#endif

}  // namespace
}  // namespace korvel::veskar
