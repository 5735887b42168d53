// An Env for tests that fails where the test says, and otherwise does what the system's own
// does: a write that stops after some bytes, a flush or a rename that fails, a full disk, a
// delete refused, another writer holding the temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "test_files.h"

namespace korvel::veskar::testing {

// The system's codes of the faults, as each platform reports them.
#ifdef _WIN32
inline constexpr int32_t kIoErrorCode = 29;      // ERROR_WRITE_FAULT
inline constexpr int32_t kDiskFullCode = 112;    // ERROR_DISK_FULL
inline constexpr int32_t kAccessDeniedCode = 5;  // ERROR_ACCESS_DENIED
inline constexpr int32_t kInUseCode = 32;        // ERROR_SHARING_VIOLATION
#else
inline constexpr int32_t kIoErrorCode = 5;        // EIO
inline constexpr int32_t kDiskFullCode = 28;      // ENOSPC
inline constexpr int32_t kAccessDeniedCode = 13;  // EACCES
inline constexpr int32_t kInUseCode = 11;         // EWOULDBLOCK
#endif

// Each fault holds until the test clears it.
struct Faults {
    std::optional<size_t> writeStopsAfter;  // bytes a file takes before its writes fail (I/O)
    bool flushFails = false;                // I/O error
    bool renameFails = false;               // access denied
    bool diskFull = false;                  // no byte written and no folder made
    bool deleteFails = false;               // access denied
    bool heldByAnother = false;             // the temporary file held by another writer
};

class FaultEnv final : public Env {
  public:
    explicit FaultEnv(Env& base = defaultEnv()) : base_(base) {}

    Faults faults;
    // What reached the fault points: writes, flushes and renames asked for.
    int writes = 0;
    int flushes = 0;
    int renames = 0;

    SystemStatus readWholeFile(const std::string& path, std::string& text) override {
        return base_.readWholeFile(path, text);
    }

    std::unique_ptr<HeldFile> holdAlone(std::string temporary, ReplaceStatus& status) override {
        if (faults.heldByAnother) {
            status = ReplaceStatus{ReplaceResult::Busy, SystemStatus{false, kInUseCode}};
            return nullptr;
        }
        std::unique_ptr<HeldFile> held = base_.holdAlone(std::move(temporary), status);
        if (held == nullptr) {
            return nullptr;
        }
        return std::make_unique<Held>(*this, std::move(held));
    }

    SystemStatus createFolder(const std::string& path) override {
        std::error_code ec;
        if (faults.diskFull && !std::filesystem::is_directory(pathOfUtf8(path), ec)) {
            return SystemStatus{false, kDiskFullCode};
        }
        return base_.createFolder(path);
    }

    SystemStatus deleteFile(const std::string& path) override {
        if (faults.deleteFails) {
            return SystemStatus{false, kAccessDeniedCode};
        }
        return base_.deleteFile(path);
    }

  private:
    class Held final : public HeldFile {
      public:
        Held(FaultEnv& env, std::unique_ptr<HeldFile> base) : env_(env), base_(std::move(base)) {}

        SystemStatus write(std::string_view text) override {
            ++env_.writes;
            const Faults& f = env_.faults;
            if (f.diskFull) {
                return SystemStatus{false, kDiskFullCode};
            }
            if (f.writeStopsAfter && written_ + text.size() > *f.writeStopsAfter) {
                const size_t room =
                    *f.writeStopsAfter > written_ ? *f.writeStopsAfter - written_ : 0;
                const SystemStatus part = base_->write(text.substr(0, room));
                written_ += room;
                return part ? SystemStatus{false, kIoErrorCode} : part;
            }
            written_ += text.size();
            return base_->write(text);
        }

        SystemStatus flush() override {
            ++env_.flushes;
            return env_.faults.flushFails ? SystemStatus{false, kIoErrorCode} : base_->flush();
        }

        ReplaceStatus renameOver(const std::string& path) override {
            ++env_.renames;
            if (env_.faults.renameFails) {
                return ReplaceStatus{ReplaceResult::Failed, SystemStatus{false, kAccessDeniedCode}};
            }
            return base_->renameOver(path);
        }

      private:
        FaultEnv& env_;
        std::unique_ptr<HeldFile> base_;
        size_t written_ = 0;
    };

    Env& base_;
};

}  // namespace korvel::veskar::testing
