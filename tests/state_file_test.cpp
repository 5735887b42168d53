// The per-account state file: names, load, save with merge, reset, through the host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "host/host.h"
#include "host/instance_state.h"
#include "host/store_access.h"
#include "platform/env.h"
#include "store/state_file.h"
#include "store/stored_values.h"
#include "test_files.h"

namespace korvel::veskar {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::pathOfUtf8;
using testing::putFileText;
using testing::utf8Of;

// Every field away from its default, every money figure a whole number of millionths.
StoredValues sampleValues(const std::string& account) {
    // Account, day and money fields are plain assignments; the fractions (.25, .5, .125, .75) are
    // exact in binary, so a value that goes to text and back can be compared with == and no
    // tolerance.
    StoredValues v;
    v.account = account;
    v.initialised = true;
    v.tradeDay = 20436;
    v.accountSize = 50000;
    v.accountSizeFromBalance = true;
    v.sessionStartBalance = 50321.25;
    v.sessionStartEquity = 50311.5;
    v.sessionStartSource = SessionStartSource::Estimated;
    v.manualStartBalance = 49999.125;
    v.highestEquity = 50780.5;
    v.highestClose = 50500.75;
    v.lastBalance = 50412.75;
    v.ledgerInitialised = true;
    v.ledgerBase = 50100.5;
    v.ledgerCumulative = -250.25;
    v.levelAlerted[RuleId::DailyLoss] = 1;
    v.levelAlerted[RuleId::Drawdown] = 2;
    return v;
}

// What a load must leave when it finds no usable file: defaults in all fields but the account
// name. The tests compare whole objects with this, so a single leftover from the old state fails
// them.
StoredValues freshValues(const std::string& account) {
    StoredValues v;
    v.account = account;
    return v;
}

// The hash suffix as written independently here: 32-bit FNV-1a, 8 lower-case hex digits.
std::string fnv1aHex(const std::string& text) {
    // The multiplication is meant to wrap modulo 2^32, which unsigned arithmetic guarantees. An
    // empty text returns the starting value, 811c9dc5.
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        // Without the cast, a byte from 0x80 up would be sign-extended where char is signed and
        // would change the upper bits, so names with UTF-8 letters would hash differently from one
        // compiler to another.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x01000193u;
    }
    // Eight digits and the terminating zero; %08x pads with zeros, so the suffix keeps its width
    // for small hashes too.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", hash);
    return digits;
}

// Upper-case letters, digits, "-" and "_" stay as they are, and an account made of these alone is
// its own stem. A replaced byte, a lower-case letter, a device name or a cut after 80 bytes each
// adds the hash.
TEST(StateFileStem, StemsKeepSafeBytesAndHashTheRest) {
    struct Case {
        std::string account;
        std::string stem;
    };
    // The hash is taken over the account as given, not over the cleaned stem: "a.b" and "a b" both
    // clean to "a_b", and the suffixes 108bf50c and 10a3f9f2 alone keep their files apart. Some
    // suffixes are literals, so a mistake shared by the helper above and the code under test would
    // still show.
    const Case cases[] = {
        {"TR-55021", "TR-55021"},
        {"EVAL_50K", "EVAL_50K"},
        {"Eval 50K", "Eval_50K-ae9adde9"},
        {"a.b", "a_b-108bf50c"},
        {"a b", "a_b-10a3f9f2"},
        // A lower-case letter: accounts that differ only in letter case share no file on a
        // case-insensitive file system.
        {"a_b", "a_b-" + fnv1aHex("a_b")},
        {"Abc", "Abc-" + fnv1aHex("Abc")},
        {"ABC", "ABC"},
        // Names Windows opens as a device, whatever the extension.
        {"CON", "CON-" + fnv1aHex("CON")},
        {"PRN", "PRN-" + fnv1aHex("PRN")},
        {"AUX", "AUX-" + fnv1aHex("AUX")},
        {"NUL", "NUL-" + fnv1aHex("NUL")},
        {"COM1", "COM1-" + fnv1aHex("COM1")},
        {"COM9", "COM9-" + fnv1aHex("COM9")},
        {"LPT1", "LPT1-" + fnv1aHex("LPT1")},
        {"LPT9", "LPT9-" + fnv1aHex("LPT9")},
        {"cOm3", "cOm3-" + fnv1aHex("cOm3")},
        {"COM0", "COM0-" + fnv1aHex("COM0")},
        {"LPT0", "LPT0-" + fnv1aHex("LPT0")},
        {"COM10", "COM10"},
        {"LPT", "LPT"},
        {"CONSOLE", "CONSOLE"},
        {"CON.", "CON_-" + fnv1aHex("CON.")},
        {"x/y\\z", "x_y_z-a7e1b6e5"},
        // Each byte of a multi-byte character becomes one "_".
        {"\xC3\xA9t\xC3\xA9", "__t__-ffb58817"},
        {std::string(80, 'A'), std::string(80, 'A')},
        {std::string(81, 'A'), std::string(80, 'A') + "-70fc587c"},
        // Cut without any replaced byte still differs from the account.
        {std::string(80, 'A') + "_", std::string(80, 'A') + "-66fc48be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(accountFileStem(c.account), c.stem);
    }
}

// 80 kept bytes, one "-" and 8 hash digits make 89, however long the account is. The 300 dots take
// both paths at once: every byte is replaced and the name is cut.
TEST(StateFileStem, LongestStemHasEightyNineBytes) {
    const std::string stem = accountFileStem(std::string(300, '.'));
    EXPECT_EQ(stem.size(), 89u);
    EXPECT_EQ(stem.substr(0, 81), std::string(80, '_') + "-");
}

// Gives each test a data folder of its own and a simulated host with one chart. Tests build an
// InstanceState, hand it to the store functions with the access taken from the chart, then look at
// the state, the file and the chart's messages.
class StateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter tells apart the tests of one process, the random number the processes that
        // run at the same time; two fixtures in one folder would see each other's state files.
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        dir_ = fs::temp_directory_path() /
               ("veskar-state-" + std::to_string(random()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        host_.dataFolder = utf8Of(dir_);
    }

    void TearDown() override {
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    StudyInterface& sc() { return chart_.sc(); }
    std::vector<std::string> messages() const { return host_.messagesOf(chart_.index()); }

    // Written out here and not taken from the store access, so tests that use it also check the
    // folder's name. It matches the store's folder only while the host's data folder is dir_.
    fs::path folder() const { return dir_ / "KorvelVeskar"; }
    // The answer depends on what is on disk at the moment of the call: if the usual file holds
    // another account that is entitled to that name, this returns the second file. Call it again
    // after files change instead of keeping the path.
    fs::path fileOf(const std::string& account) {
        return pathOfUtf8(stateFilePath(storeAccessOf(sc()).folder, account));
    }
    // The folder has to exist before the file can be written, and creating it again does no harm,
    // so this can be called repeatedly in a loop.
    void putStateFile(const std::string& account, const std::string& text) {
        fs::create_directories(folder());
        putFileText(fileOf(account), text);
    }

    InstanceState boundState(const std::string& account) {
        // The account must be set before the load, which takes from it both the file to look for
        // and the name the record has to carry.
        InstanceState state;
        state.currentAccount = account;
        loadStoredValues(storeAccessOf(sc()), state);
        return state;
    }

    std::string readLine(const std::string& account) const {
        return "Veskar | " + account + " | stored values could not be read, starting fresh";
    }

    fs::path dir_;
    // Must stay declared before chart_: members are initialised in the order of declaration, and
    // chart_ is a reference to what this host's addChart returns.
    sim::Host host_;
    sim::Chart& chart_ = host_.addChart();
};

TEST_F(StateFile, FolderFollowsTheHostDataFolder) {
    const std::string sep(1, pathSeparator());
    struct Case {
        std::string dataFolder;
        bool absent;
        std::string expected;
    };
    // A separator is added only where the data folder does not end in one, and both "\" and "/"
    // count as an ending on every platform. An empty or absent data folder leaves the bare
    // relative name; the text "ignored" must not show up in the path.
    const Case cases[] = {
        {"D:\\Trading\\Data", false, "D:\\Trading\\Data" + sep + "KorvelVeskar"},
        {"D:\\Trading\\Data\\", false, "D:\\Trading\\Data\\KorvelVeskar"},
        {"/srv/data/", false, "/srv/data/KorvelVeskar"},
        {"/srv/data", false, "/srv/data" + sep + "KorvelVeskar"},
        {"", false, "KorvelVeskar"},
        {"ignored", true, "KorvelVeskar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataFolder);
        host_.dataFolder = c.dataFolder;
        host_.dataFolderAbsent = c.absent;
        // The access is fetched anew after each change to the host, because its folder is worked
        // out from the host's data folder at the time of the call.
        EXPECT_EQ(storeAccessOf(sc()).folder, c.expected);
        EXPECT_EQ(stateFilePath(storeAccessOf(sc()).folder, "Eval 50K"),
                  c.expected + sep + "Eval_50K-ae9adde9.state");
    }
}

#ifdef _WIN32
TEST_F(StateFile, WindowsPathMatchesTheDocumentedExample) {
    host_.dataFolder = "D:\\Trading\\Data";
    // The whole path is a literal here, without pathSeparator(), so a wrong separator cannot hide
    // by being on both sides of the comparison. Elsewhere the separator after "Data" differs,
    // hence the platform condition.
    EXPECT_EQ(stateFilePath(storeAccessOf(sc()).folder, "TR-55021"),
              "D:\\Trading\\Data\\KorvelVeskar\\TR-55021.state");
}
#endif

TEST_F(StateFile, MissingFileStartsFreshWithoutAMessage) {
    InstanceState state;
    state.currentAccount = "TR-55021";
    // Values of another account and a set dirty flag go in first, to show that a load replaces the
    // old state even when there is nothing to read; otherwise one account's figures could be saved
    // under the next one's name.
    state.stored = sampleValues("other");
    state.dirty = true;

    loadStoredValues(storeAccessOf(sc()), state);

    EXPECT_EQ(state.stored, freshValues("TR-55021"));
    EXPECT_TRUE(state.storedLoaded);
    EXPECT_FALSE(state.dirty);
    EXPECT_TRUE(messages().empty());
}

TEST_F(StateFile, ValidFileFillsEveryField) {
    const StoredValues onDisk = sampleValues("Eval 50K");
    putStateFile("Eval 50K", serializeStoredValues(onDisk));

    InstanceState state;
    state.currentAccount = "Eval 50K";
    // Set beforehand so that the load is seen to clear it: values just read equal the file and
    // need no save.
    state.dirty = true;
    loadStoredValues(storeAccessOf(sc()), state);

    EXPECT_EQ(state.stored, onDisk);
    EXPECT_TRUE(state.storedLoaded);
    EXPECT_FALSE(state.dirty);
    EXPECT_TRUE(messages().empty());
}

TEST_F(StateFile, UnusableFileIsReportedLeftInPlaceAndReplacedByTheNextSave) {
    StoredValues foreign = sampleValues("somebody else");
    std::string wrongVersion = serializeStoredValues(sampleValues("TR-55021"));
    // The serialised text begins with "v=1;", so these four characters are the version and the
    // rest stays a valid record of the right account. The version alone must make it unusable.
    wrongVersion.replace(0, 4, "v=2;");
    struct Case {
        const char* what;
        std::string text;
    };
    // "somebody else" contains spaces and lower-case letters, so its own file name carries a hash
    // and can never be "TR-55021.state". That is how a copied file is told from a genuine clash of
    // names.
    const Case cases[] = {
        {"version 2", wrongVersion},
        {"damaged", "v=1;\nacc=TR-55021;\ninit=1;\nday=20"},
        // Not a name of its own for that account: a copied file.
        {"another account", serializeStoredValues(foreign)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages pile up in the host over the rounds, and the check below expects exactly one.
        host_.clearRecords();
        putStateFile("TR-55021", c.text);

        InstanceState state = boundState("TR-55021");

        EXPECT_EQ(state.stored, freshValues("TR-55021"));
        EXPECT_TRUE(state.storedLoaded);
        EXPECT_EQ(messages(), std::vector<std::string>{readLine("TR-55021")});
        EXPECT_EQ(fileText(fileOf("TR-55021")), c.text);

        // The save neither merges the unusable file nor keeps it.
        state.stored = sampleValues("TR-55021");
        // Below the 50780.5 that two of the files carry. A save that merged them would keep the
        // higher peak, so a 1 that survives shows the file was ignored.
        state.stored.highestEquity = 1;
        state.stored.tradeDay = 1;
        state.dirty = true;
        saveStoredValues(storeAccessOf(sc()), state);
        EXPECT_FALSE(state.dirty);
        EXPECT_EQ(state.stored.highestEquity, 1);
        EXPECT_EQ(fileText(fileOf("TR-55021")), serializeStoredValues(state.stored));
    }
}

// A file that holds another account whose name shares the stem and hash is neither reported
// nor replaced: this account loads and saves a file of its own, also when the other account's
// save takes the usual file between this one's load and save.
TEST_F(StateFile, AnotherAccountsFileIsLeftToItAndASecondFileIsUsed) {
    // Both names have four bytes that are replaced, giving "EVAL____50K" for each, and their
    // 32-bit hashes are equal too. The test rests on this pair; another pair of names would have
    // to collide in the same way.
    const std::string other = "EVAL./|*50K";
    const std::string mine = "EVAL@~]^50K";
    const std::string otherText = serializeStoredValues(sampleValues(other));
    const fs::path usual = folder() / "EVAL____50K-775f4380.state";
    for (const bool takenBeforeLoad : {true, false}) {
        SCOPED_TRACE(takenBeforeLoad ? "taken before the load" : "taken before the save");
        host_.clearRecords();
        std::error_code ignored;
        // Each round starts without files, or the second file saved in the first round would be
        // found by the load of the next.
        fs::remove_all(folder(), ignored);
        fs::create_directories(folder());
        if (takenBeforeLoad) {
            putFileText(usual, otherText);
        }
        InstanceState state = boundState(mine);
        EXPECT_EQ(state.stored, freshValues(mine));
        // In the second round the other account's record appears only now, after the load found
        // the usual name free. The save must therefore look at the file again and not rely on what
        // the load saw.
        putFileText(usual, otherText);

        state.stored = sampleValues(mine);
        state.dirty = true;
        saveStoredValues(storeAccessOf(sc()), state);

        EXPECT_FALSE(state.dirty);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(fileText(usual), otherText);
        const fs::path own = fileOf(mine);
        // The second file has a hash of 16 digits in place of 8: 18 characters of fixed text plus
        // 16 make 34, against 26 for the usual name, so the two kinds of name cannot be confused.
        EXPECT_EQ(own.filename().string().size(), std::string("EVAL____50K-.state").size() + 16);
        EXPECT_EQ(fileText(own), serializeStoredValues(sampleValues(mine)));
        EXPECT_EQ(boundState(mine).stored, sampleValues(mine));
        // The same stem and hash lead the other account to the usual file, as the record in it is
        // its own.
        EXPECT_EQ(fileOf(other), usual);
    }
}

// The 64-bit hash of a second file, written independently here: 16 lower-case hex digits.
std::string fnv1a64Hex(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) {
        // Same steps as the 32-bit form, wrapping modulo 2^64; the cast keeps bytes from 0x80 up
        // from being sign-extended.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    char digits[17];
    // uint64_t is a different built-in type on different platforms, so it is cast to the one type
    // that %llx takes.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

// Without letter case "EVAL_50K-AE9ADDE9.state" and "Eval_50K-ae9adde9.state" are one file:
// each account found the other's record under its own usual name, took it for a copied file
// and wrote over it. The file system is stood in for by what it shows: the other account's
// record under the asking account's usual name.
TEST_F(StateFile, FileNamesAreComparedAsTheFileSystemComparesThem) {
    struct Case {
        const char* what;
        std::string holder;  // whose record the asking account's usual name shows
        std::string asking;
        FileNames names;
        std::string chosen;  // the file the asking account saves into and loads again
    };
    // The usual name of "Eval 50K" in capitals. As an account it has no byte to replace and no
    // lower-case letter, so it is its own stem and gets no hash.
    const std::string upper = "EVAL_50K-AE9ADDE9";
    const std::string mixed = "Eval 50K";
    // Without letter case the holder's usual name equals the asking account's, so the holder keeps
    // the file and the asking account moves to stem, "-" and 64-bit hash. For "Eval 50K" that hash
    // takes the place of ae9adde9 and is not added behind it.
    const Case cases[] = {
        {"upper-case name, without letter case", mixed, upper, FileNames::CaseInsensitive,
         upper + "-" + fnv1a64Hex(upper) + ".state"},
        {"mixed-case name, without letter case", upper, mixed, FileNames::CaseInsensitive,
         "Eval_50K-" + fnv1a64Hex(mixed) + ".state"},
        // Byte for byte, such a file is a copy, and the usual file is the account's own.
        {"upper-case name, byte for byte", mixed, upper, FileNames::CaseSensitive,
         upper + ".state"},
        {"mixed-case name, byte for byte", upper, mixed, FileNames::CaseSensitive,
         "Eval_50K-ae9adde9.state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host_.clearRecords();
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
        fs::create_directories(folder());
        const fs::path usual = folder() / (accountFileStem(c.asking) + ".state");
        const std::string holderText = serializeStoredValues(sampleValues(c.holder));
        putFileText(usual, holderText);
        StoreAccess access = storeAccessOf(sc());
        // Overrides the access's own setting, so both ways of comparing names are tested on
        // whatever platform the test runs.
        access.names = c.names;
        // True where the two accounts must end up with separate files. Then nothing is reported
        // and the holder's text stays; where false, the record counts as a copy, which is reported
        // once and overwritten by the save.
        const bool apart = c.names == FileNames::CaseInsensitive;

        EXPECT_EQ(pathOfUtf8(stateFilePath(access.folder, c.asking, c.names)).filename(), c.chosen);
        InstanceState state;
        state.currentAccount = c.asking;
        loadStoredValues(access, state);
        EXPECT_EQ(state.stored, freshValues(c.asking));
        EXPECT_EQ(messages().empty(), apart);
        state.stored = sampleValues(c.asking);
        state.dirty = true;
        saveStoredValues(access, state);

        EXPECT_FALSE(state.dirty);
        EXPECT_EQ(fileText(usual) == holderText, apart);
        EXPECT_EQ(fileText(folder() / c.chosen), serializeStoredValues(sampleValues(c.asking)));
        // A new state, so that the values can only come from disk. Where the files are apart, this
        // load must pass over the holder's record again and reach the second file.
        InstanceState again;
        again.currentAccount = c.asking;
        loadStoredValues(access, again);
        EXPECT_EQ(again.stored, sampleValues(c.asking));
    }
}

TEST_F(StateFile, SaveWritesExactlyTheSerialisedValues) {
    InstanceState state = boundState("Eval 50K");
    state.stored = sampleValues("Eval 50K");
    state.dirty = true;

    saveStoredValues(storeAccessOf(sc()), state);

    EXPECT_FALSE(state.dirty);
    EXPECT_TRUE(messages().empty());
    const fs::path file = folder() / "Eval_50K-ae9adde9.state";
    EXPECT_EQ(fileText(file), serializeStoredValues(sampleValues("Eval 50K")));
    // A save writes the new text to this name first and then renames it over the real file, so
    // after a successful save nothing may be left under it.
    EXPECT_FALSE(fs::exists(folder() / "Eval_50K-ae9adde9.state.tmp"));

    // What one instance saved, the next one loads.
    EXPECT_EQ(boundState("Eval 50K").stored, sampleValues("Eval 50K"));
}

TEST_F(StateFile, SaveOfUninitialisedValuesWritesNothing) {
    struct Case {
        const char* what;
        bool oldFile;
    };
    // The order matters: the first round checks that not even the folder was made, and the second
    // one creates it.
    for (const Case c : {Case{"no file", false}, Case{"old file", true}}) {
        SCOPED_TRACE(c.what);
        const std::string old = serializeStoredValues(sampleValues("TR-55021"));
        if (c.oldFile) {
            putStateFile("TR-55021", old);
        }
        InstanceState state;
        state.currentAccount = "TR-55021";
        state.stored = freshValues("TR-55021");
        // Higher than the old file's 50780.5, so the value would show in the file if it were
        // written or merged, while the state would change if it took over the file's figures.
        state.stored.highestEquity = 99999;
        state.dirty = true;

        saveStoredValues(storeAccessOf(sc()), state);

        // The flag stays set, so the values still count as unsaved.
        EXPECT_TRUE(state.dirty);
        EXPECT_EQ(state.stored.highestEquity, 99999);
        if (c.oldFile) {
            EXPECT_EQ(fileText(fileOf("TR-55021")), old);
        } else {
            EXPECT_FALSE(fs::exists(folder()));
        }
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(StateFile, SaveMergesPeaksAndSameDayLevelsFromTheFile) {
    struct Case {
        const char* what;
        int64_t fileDay;
        double fileEquity, fileClose;
        int32_t fileDaily, fileDrawdown;
        double wantEquity, wantClose;
        int32_t wantDaily, wantDrawdown;
    };
    // Own values: heq 50780.5, hcl 50500.75, day 20436, rd 1, rdd 2.
    const Case cases[] = {
        {"same day, file higher peaks and daily level", 20436, 51000.25, 50400, 3, 0,  //
         51000.25, 50500.75, 3, 2},
        {"same day, file higher close and drawdown level", 20436, 50000, 50600.5, 0, 3,  //
         50780.5, 50600.5, 1, 3},
        {"other day: peaks only", 20435, 51000.25, 50600.5, 3, 3,  //
         51000.25, 50600.5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredValues other = sampleValues("TR-55021");
        other.tradeDay = c.fileDay;
        other.highestEquity = c.fileEquity;
        other.highestClose = c.fileClose;
        other.levelAlerted[RuleId::DailyLoss] = c.fileDaily;
        other.levelAlerted[RuleId::Drawdown] = c.fileDrawdown;
        // Neither a peak nor an alert level: the state's own balances must win, and a 1 or 2 in
        // the result would mean the merge took too much.
        other.lastBalance = 1;
        other.sessionStartBalance = 2;
        putStateFile("TR-55021", serializeStoredValues(other));

        InstanceState state;
        state.currentAccount = "TR-55021";
        // Marked as loaded by hand, without reading the file, as if another chart had written its
        // record after this one loaded. The higher figures can then reach the state through the
        // save alone.
        state.storedLoaded = true;
        state.stored = sampleValues("TR-55021");
        state.dirty = true;
        saveStoredValues(storeAccessOf(sc()), state);

        StoredValues expected = sampleValues("TR-55021");
        expected.highestEquity = c.wantEquity;
        expected.highestClose = c.wantClose;
        expected.levelAlerted[RuleId::DailyLoss] = c.wantDaily;
        expected.levelAlerted[RuleId::Drawdown] = c.wantDrawdown;
        // The merge goes back into memory as well as into the file; otherwise this chart would go
        // on working with the lower peak.
        EXPECT_EQ(state.stored, expected);
        EXPECT_FALSE(state.dirty);
        EXPECT_EQ(fileText(fileOf("TR-55021")), serializeStoredValues(expected));
    }
}

TEST_F(StateFile, WriteFailureIsReportedOnceWhileTheMarkerStands) {
    // A regular file where a folder should be: nothing below it can be created, not even by root.
    putFileText(dir_ / "blocker", "not a folder");
    host_.dataFolder = utf8Of(dir_ / "blocker" / "data");

    InstanceState state;
    state.currentAccount = "TR-55021";
    state.storedLoaded = true;
    state.stored = sampleValues("TR-55021");
    state.dirty = true;
    const std::string line =
        "Veskar | could not write " + stateFilePath(storeAccessOf(sc()).folder, "TR-55021");
    // Then why, in the system's words for the folder that could not be made.
    const SystemStatus folderMade = defaultEnv().createFolder(storeAccessOf(sc()).folder);
    ASSERT_FALSE(folderMade);
    const std::string why =
        "Veskar | TR-55021 | stored values not saved: its folder could not "
        "be made (" +
        reasonText(folderMade) + ")";

    saveStoredValues(storeAccessOf(sc()), state);
    EXPECT_TRUE(state.dirty);
    EXPECT_EQ(state.lastProblem, "write");
    EXPECT_EQ(messages(), (std::vector<std::string>{line, why}));

    // The save is tried again and fails again, but the marker already reads "write", so no further
    // lines are added: the count stays at 2.
    saveStoredValues(storeAccessOf(sc()), state);
    EXPECT_TRUE(state.dirty);
    EXPECT_EQ(state.lastProblem, "write");
    EXPECT_EQ(messages().size(), 2u);

    // Once the marker is cleared, a failure that persists is reported again.
    state.lastProblem.clear();
    saveStoredValues(storeAccessOf(sc()), state);
    EXPECT_EQ(messages(), (std::vector<std::string>{line, why, line, why}));

    // Another problem text in the marker does not hide a write failure.
    state.lastProblem = "Daily loss limit must be greater than 0.";
    // The marker is compared by its text, so a different problem in it counts as a new failure:
    // two more lines, 6 in all, and "write" replaces the other text.
    saveStoredValues(storeAccessOf(sc()), state);
    EXPECT_EQ(state.lastProblem, "write");
    EXPECT_EQ(messages().size(), 6u);

    // When the folder becomes writable again the next save succeeds.
    host_.dataFolder = utf8Of(dir_);
    // The marker still reads "write" here and does not hold the save back, since it silences
    // messages and not attempts. Success adds no line.
    saveStoredValues(storeAccessOf(sc()), state);
    EXPECT_FALSE(state.dirty);
    EXPECT_EQ(fileText(fileOf("TR-55021")), serializeStoredValues(state.stored));
    EXPECT_EQ(messages().size(), 6u);
}

TEST_F(StateFile, ResetDeletesTheFileLogsAndSwitchesTheInputOff) {
    putStateFile("a.b", serializeStoredValues(sampleValues("a.b")));
    InstanceState state = boundState("a.b");
    ASSERT_EQ(state.stored, sampleValues("a.b"));
    state.dirty = true;
    // Input 26 is the request for a reset and is put at Yes by hand. The reset has to set it back
    // to 0, or the input would go on asking for one.
    chart_.input(26).defined = true;
    chart_.input(26).kind = kInputKindYesNo;
    chart_.setInputInt(26, 1);

    resetStoredValuesOnRequest(sc(), state);

    EXPECT_EQ(chart_.input(26).value.intValue, 0);
    // Fresh, with the reset counted so that no chart writes the old values back.
    StoredValues afterReset = freshValues("a.b");
    // The sample values were never reset, so the count goes from 0 to 1. A record with this count
    // is written although its values are not initialised, unlike the uninitialised values without
    // a reset, which a save leaves unwritten.
    afterReset.resetCount = 1;
    EXPECT_EQ(state.stored, afterReset);
    // Written at once, so that no other chart's save or a restart brings the old values back.
    StoredValues onDisk;
    // Must succeed before the comparison below means anything, since onDisk is filled by this
    // call.
    ASSERT_TRUE(parseStoredValues(fileText(fileOf("a.b")), onDisk));
    EXPECT_EQ(onDisk, afterReset);
    EXPECT_EQ(messages(), std::vector<std::string>{"Veskar | a.b | stored values reset"});
    EXPECT_TRUE(state.storedLoaded);
    EXPECT_FALSE(state.dirty);

    // Without a file the reset still happens, and is counted again.
    fs::remove(fileOf("a.b"));
    // The input is already 0, yet the reset runs: the function does not check the request itself,
    // so callers must. The count goes from 1 to 2 out of memory, as the file is gone.
    resetStoredValuesOnRequest(sc(), state);
    EXPECT_EQ(messages().size(), 2u);
    EXPECT_EQ(state.stored.resetCount, 2);
}

TEST(StateFilePanel, StorePanelPublishesPanelStyleAndCorner) {
    InstanceState state;
    PanelModel panel;
    panel.accountLine = "TR-55021";
    panel.message = "Waiting";
    PanelStyle style = lightPanelStyle();
    // One field is changed after the style is made, so the checks show that the style handed in
    // arrives, edited field and untouched background alike, and not a newly built light one.
    style.textSize = 14;

    storePanel(state, panel, style, PanelCorner::BottomRight);

    // Tells whoever draws the panel that there is one; the model, style and corner checked below
    // have to be in the state along with it.
    EXPECT_TRUE(state.panelReady);
    EXPECT_EQ(state.panel.accountLine, "TR-55021");
    EXPECT_EQ(state.panel.message, "Waiting");
    EXPECT_EQ(state.panelStyle.textSize, 14);
    EXPECT_EQ(state.panelStyle.background, lightPanelStyle().background);
    EXPECT_EQ(state.panelCorner, PanelCorner::BottomRight);
}

}  // namespace
}  // namespace korvel::veskar
