// The state file's saves when the file calls fail: each fault leaves the file as it was, keeps
// the values for the next save and reports the file and the system's reason once.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fault_env.h"
#include "platform/env.h"
#include "store/state_file.h"
#include "store/stored_values.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAccount = "TR-55021";

StoredValues valuesWithPeak(double peak) {
    StoredValues v;
    v.account = kAccount;
    v.initialised = true;
    v.tradeDay = 19723;
    v.accountSize = 50000;
    v.sessionStartBalance = 50000;
    v.sessionStartEquity = 50000;
    v.highestEquity = peak;
    v.highestClose = 50000;
    v.lastBalance = 50000;
    return v;
}

std::string notSaved(const std::string& why) {
    return std::string("Veskar | ") + kAccount + " | stored values not saved: " + why;
}

std::string words(int32_t code) {
    return reasonText(SystemStatus{false, code});
}

class StateFileFaults : public ::testing::Test {
  protected:
    StateFileFaults() : scratch_("veskar-faults-") {}

    void SetUp() override {
        access_.folder = utf8Of(scratch_.path() / kStateFolderName);
        access_.log = LogSink{[](void* lines, const std::string& line) {
                                  static_cast<std::vector<std::string>*>(lines)->push_back(line);
                              },
                              &lines_};
        access_.env = &env_;
        state_.currentAccount = kAccount;
        state_.storedLoaded = true;
    }

    // The account's file as a first save leaves it, and a higher peak to save over it.
    void savedOnceThenRisen() {
        state_.stored = valuesWithPeak(50500);
        state_.dirty = true;
        saveStoredValues(access_, state_);
        ASSERT_FALSE(state_.dirty);
        before_ = fileText(file());
        ASSERT_FALSE(before_.empty());
        state_.stored.highestEquity = 50800;
        state_.dirty = true;
    }

    fs::path file() const { return pathOfUtf8(stateFilePath(access_, kAccount)); }
    std::string writeLine() const { return "Veskar | could not write " + utf8Of(file()); }

    // What a restart reads of the file.
    StoredValues loaded() {
        AccountStore fresh;
        fresh.currentAccount = kAccount;
        loadStoredValues(access_, fresh);
        return fresh.stored;
    }

    ScratchFolder scratch_;
    FaultEnv env_;
    StoreAccess access_;
    AccountStore state_;
    std::vector<std::string> lines_;
    std::string before_;
};

struct SaveFault {
    const char* name;
    std::function<void(Faults&)> set;
    int32_t code;
    // How much of the new text the temporary file holds after the failed save (SIZE_MAX: all).
    size_t temporaryBytes;
};

void PrintTo(const SaveFault& fault, std::ostream* out) {
    *out << fault.name;
}

class StateFileSaveFault : public StateFileFaults,
                           public ::testing::WithParamInterface<SaveFault> {};

TEST_P(StateFileSaveFault, LeavesTheFileAsItWasAndSavesOnceItClears) {
    const SaveFault& fault = GetParam();
    savedOnceThenRisen();
    const StoredValues risen = state_.stored;
    fault.set(env_.faults);

    saveStoredValues(access_, state_);
    // The file whole as before, never a part of the new one; the values kept for the next save.
    EXPECT_EQ(fileText(file()), before_);
    EXPECT_TRUE(state_.dirty);
    EXPECT_FALSE(state_.saveCollided);
    EXPECT_EQ(lines_, (std::vector<std::string>{writeLine(), notSaved(words(fault.code))}));
    EXPECT_EQ(loaded().highestEquity, 50500);
    const std::string newText = serializeStoredValues(risen);
    const fs::path temporary = fs::path(file()).concat(".tmp");
    EXPECT_EQ(fileText(temporary), newText.substr(0, fault.temporaryBytes));

    // Reported once while the marker stands.
    saveStoredValues(access_, state_);
    EXPECT_EQ(lines_.size(), 2u);
    EXPECT_EQ(fileText(file()), before_);

    // The fault over, the next save writes the risen peak and leaves no temporary file.
    env_.faults = Faults{};
    state_.lastProblem.clear();
    saveStoredValues(access_, state_);
    EXPECT_FALSE(state_.dirty);
    EXPECT_EQ(fileText(file()), newText);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(loaded().highestEquity, 50800);
    EXPECT_EQ(lines_.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StateFileSaveFault,
    ::testing::Values(SaveFault{"a write that stops after 10 bytes",
                                [](Faults& f) { f.writeStopsAfter = 10; }, kIoErrorCode, 10},
                      SaveFault{"a write on a full disk", [](Faults& f) { f.diskFull = true; },
                                kDiskFullCode, 0},
                      SaveFault{"a flush that fails", [](Faults& f) { f.flushFails = true; },
                                kIoErrorCode, SIZE_MAX},
                      SaveFault{"a rename that fails", [](Faults& f) { f.renameFails = true; },
                                kAccessDeniedCode, SIZE_MAX}),
    [](const ::testing::TestParamInfo<SaveFault>& param) {
        std::string name;
        for (const char c : std::string(param.param.name)) {
            name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        }
        return name;
    });

TEST_F(StateFileFaults, AFolderThatCannotBeMadeOnAFullDiskIsTheReason) {
    env_.faults.diskFull = true;
    state_.stored = valuesWithPeak(50500);
    state_.dirty = true;
    saveStoredValues(access_, state_);
    EXPECT_TRUE(state_.dirty);
    EXPECT_FALSE(fs::exists(pathOfUtf8(access_.folder)));
    EXPECT_EQ(lines_,
              (std::vector<std::string>{writeLine(), notSaved("its folder could not be made (" +
                                                              words(kDiskFullCode) + ")")}));
    EXPECT_EQ(env_.writes, 0);
}

// A collision is told once; a retry that then fails for another reason tells that reason.
TEST_F(StateFileFaults, ARetryAfterACollisionTellsAFailureOfItsOwn) {
    savedOnceThenRisen();
    env_.faults.heldByAnother = true;
    saveStoredValues(access_, state_);
    EXPECT_TRUE(state_.saveCollided);
    EXPECT_EQ(lines_,
              (std::vector<std::string>{writeLine(), notSaved("another save held the file (" +
                                                              words(kInUseCode) + ")")}));

    // The next call clears the marker; meeting the other writer again tells nothing.
    state_.lastProblem.clear();
    retryCollidedSave(access_, state_);
    EXPECT_TRUE(state_.saveCollided);
    EXPECT_EQ(lines_.size(), 2u);

    state_.lastProblem.clear();
    env_.faults = Faults{};
    env_.faults.diskFull = true;
    retryCollidedSave(access_, state_);
    EXPECT_FALSE(state_.saveCollided);
    EXPECT_TRUE(state_.dirty);
    ASSERT_EQ(lines_.size(), 4u);
    EXPECT_EQ(lines_[3], notSaved(words(kDiskFullCode)));
    EXPECT_EQ(fileText(file()), before_);
}

// A reset that cannot be written deletes the file, so that a restart does not bring the values
// from before it back; a delete that fails too is told with its own reason.
TEST_F(StateFileFaults, AResetThatCannotBeWrittenDeletesTheFileOrTellsWhyNot) {
    struct Case {
        const char* name;
        bool deleteFails;
        std::vector<std::string> told;  // after the "could not write" line
        bool fileRemains;
    };
    const Case cases[] = {
        {"deleted",
         false,
         {notSaved(words(kAccessDeniedCode)),
          std::string("Veskar | ") + kAccount + " | stored values reset"},
         false},
        {"not deleted",
         true,
         {notSaved(words(kAccessDeniedCode) +
                   "; the file with the values from before the reset could not be deleted "
                   "either (" +
                   words(kAccessDeniedCode) + ")"),
          std::string("Veskar | ") + kAccount + " | stored values reset"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env_.faults = Faults{};
        lines_.clear();
        state_.lastProblem.clear();
        savedOnceThenRisen();
        env_.faults.renameFails = true;
        env_.faults.deleteFails = c.deleteFails;

        resetStoredValuesAndFile(access_, state_);
        EXPECT_TRUE(state_.dirty);
        EXPECT_EQ(state_.stored.resetCount, 1);
        std::vector<std::string> expected{writeLine()};
        expected.insert(expected.end(), c.told.begin(), c.told.end());
        EXPECT_EQ(lines_, expected);
        EXPECT_EQ(fs::exists(file()), c.fileRemains);

        // Once the file calls work again, the reset reaches the file.
        env_.faults = Faults{};
        state_.lastProblem.clear();
        saveStoredValues(access_, state_);
        EXPECT_FALSE(state_.dirty);
        EXPECT_EQ(loaded().resetCount, 1);
        EXPECT_EQ(loaded().highestEquity, 0);
        fs::remove(file());
        state_ = AccountStore{};
        state_.currentAccount = kAccount;
        state_.storedLoaded = true;
    }
}

}  // namespace
}  // namespace korvel::veskar::testing
