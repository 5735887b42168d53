// POSIX side of the platform layer: native builds, tests and the simulator.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "platform/key_mix.h"

namespace korvel::veskar {
namespace {

constexpr size_t kReadChunk = 4096;

uint32_t computeInstanceKey() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t millis =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return mixKey(millis, static_cast<uint64_t>(getpid()));
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// Makes the rename itself durable; a failure here does not undo the replacement.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    fsync(fd);
    close(fd);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when path still names the file open as fd. Writers only ever remove or rename the
// temporary name while they hold the lock on the file it names, so once a writer holds that
// lock and this is true, the name stays its own until it renames it.
bool namesOpenFile(const std::string& path, int fd) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

// Removes what holds the temporary name when this writer cannot write through it (a symbolic
// link, a FIFO without a reader, a read-only file), and only that: a file is held under the
// lock first, so a name that meanwhile belongs to another writer's file is never removed.
bool removeUnwritableEntry(const std::string& temporary, bool& busy) {
    const int fd =
        open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // What cannot be opened at all (a symbolic link, an unreadable file) is nothing a writer
        // of ours holds: they make plain files they can open.
        struct stat named {};
        if (lstat(temporary.c_str(), &named) != 0) {
            return errno == ENOENT;
        }
        return unlink(temporary.c_str()) == 0;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        close(fd);
        return false;
    }
    const bool removed = namesOpenFile(temporary, fd) && unlink(temporary.c_str()) == 0;
    close(fd);
    return removed;
}

// Opens the temporary file for this writer alone, like an unshared open on Windows: a second
// writer that collides fails instead of truncating a file that is about to be renamed. Never
// through a link, never blocking: a symbolic link, a second name of a file elsewhere, a FIFO or
// a read-only file in its place is removed and a file of our own is made instead. Whatever is
// removed is first held and checked to be what the name still names: the file this writer
// opened may meanwhile have been renamed into place by the writer that held it, and the name
// may then belong to the file of another writer at work.
// On failure error holds errno of the call that failed (0 when a check of ours refused).
int openTemporaryAlone(const std::string& temporary, bool& busy, int& error) {
    busy = false;
    error = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool retry = attempt == 0;
        const int fd =
            open(temporary.c_str(),
                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) {
            error = errno;
            // ELOOP: a symbolic link; ENXIO: a FIFO or socket with no reader; EACCES: read-only.
            const bool unwritable = error == ELOOP || error == ENXIO || error == EACCES;
            if (unwritable && retry && removeUnwritableEntry(temporary, busy)) {
                continue;
            }
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            busy = error == EWOULDBLOCK;
            close(fd);
            return -1;
        }
        // The lock holder renames before it unlocks, so the file we locked may already be the
        // state file itself; only a lock on what the temporary name still names counts.
        if (!namesOpenFile(temporary, fd)) {
            busy = true;
            close(fd);
            return -1;
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0) {
            error = errno;
            close(fd);
            return -1;
        }
        if (!S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
            const bool removed = retry && unlink(temporary.c_str()) == 0;
            error = retry && !removed ? errno : 0;
            close(fd);
            if (removed) {
                continue;
            }
            return -1;
        }
        if (ftruncate(fd, 0) != 0) {
            error = errno;
            close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// The temporary file, locked for this writer until it is renamed or let go.
class PosixHeldFile final : public HeldFile {
  public:
    PosixHeldFile(std::string temporary, int fd) : temporary_(std::move(temporary)), fd_(fd) {}
    ~PosixHeldFile() override { release(); }
    PosixHeldFile(const PosixHeldFile&) = delete;
    PosixHeldFile& operator=(const PosixHeldFile&) = delete;

    SystemStatus write(std::string_view text) override {
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t put = ::write(fd_, text.data() + written, text.size() - written);
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return SystemStatus{false, put < 0 ? errno : 0};
            }
            written += static_cast<size_t>(put);
        }
        return SystemStatus{};
    }

    SystemStatus flush() override {
        return fsync(fd_) == 0 ? SystemStatus{} : SystemStatus{false, errno};
    }

    ReplaceStatus renameOver(const std::string& path) override {
        // Renamed while still locked, so no other writer can open and truncate it in between,
        // and only while the name is still ours: a rename of another writer's file would put a
        // file into place that its writer is about to truncate.
        if (!namesOpenFile(temporary_, fd_)) {
            return ReplaceStatus{ReplaceResult::Busy, SystemStatus{false, 0}};
        }
        const bool renamed = rename(temporary_.c_str(), path.c_str()) == 0;
        const int error = renamed ? 0 : errno;
        // Everything is already flushed and in place; closing only releases the lock.
        release();
        if (!renamed) {
            return ReplaceStatus{ReplaceResult::Failed, SystemStatus{false, error}};
        }
        syncFolder(folderOf(path));
        return ReplaceStatus{ReplaceResult::Replaced, SystemStatus{}};
    }

  private:
    void release() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

    std::string temporary_;
    int fd_;
};

class PosixEnv final : public Env {
  public:
    SystemStatus readWholeFile(const std::string& path, std::string& text) override {
        text.clear();
        // Without blocking: a FIFO named like the state file would otherwise hold the chart's
        // thread until something writes to it.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return SystemStatus{false, errno};
        }
        // Anything but a regular file reads as empty, so it is reported like a damaged file.
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return SystemStatus{};
        }
        char buffer[kReadChunk];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0 || text.size() >= kMostReadBytes) {
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        close(fd);
        return SystemStatus{};
    }

    std::unique_ptr<HeldFile> holdAlone(std::string temporary, ReplaceStatus& status) override {
        bool busy = false;
        int error = 0;
        const int fd = openTemporaryAlone(temporary, busy, error);
        if (fd < 0) {
            status = ReplaceStatus{busy ? ReplaceResult::Busy : ReplaceResult::Failed,
                                   SystemStatus{false, error}};
            return nullptr;
        }
        return std::make_unique<PosixHeldFile>(std::move(temporary), fd);
    }

    SystemStatus createFolder(const std::string& path) override {
        if (mkdir(path.c_str(), 0755) == 0) {
            return SystemStatus{};
        }
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return SystemStatus{};
        }
        return SystemStatus{false, error};
    }

    SystemStatus deleteFile(const std::string& path) override {
        if (unlink(path.c_str()) == 0 || errno == ENOENT) {
            return SystemStatus{};
        }
        return SystemStatus{false, errno};
    }
};

}  // namespace

uint32_t instanceKey() {
    static const uint32_t key = computeInstanceKey();
    return key;
}

char pathSeparator() {
    return '/';
}

std::string reasonText(SystemStatus status) {
    if (status.ok) {
        return std::string();
    }
    return status.code == 0 ? std::string("refused") : std::string(std::strerror(status.code));
}

Env& defaultEnv() {
    static PosixEnv env;
    return env;
}

char* copyTextToHeap(const char* text, size_t length) {
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(copy, text, length);
    }
    copy[length] = '\0';
    return copy;
}

void releaseHeapText(char* text) {
    std::free(text);
}

}  // namespace korvel::veskar
