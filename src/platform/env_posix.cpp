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

#include "platform/env.h"
#include "platform/key_mix.h"

namespace korvel::veskar {
namespace {

constexpr size_t kReadChunk = 4096;
constexpr size_t kReadLimit = 65536;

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

// Opens the temporary file for this writer alone, like an unshared open on Windows: a second
// writer that collides fails instead of truncating a file that is about to be renamed.
int openTemporaryAlone(const std::string& temporary) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    // The lock holder renames before it unlocks, so the file we locked may already be the
    // state file itself; only a lock on what the temporary name still names counts.
    struct stat locked {};
    struct stat named {};
    if (fstat(fd, &locked) != 0 || stat(temporary.c_str(), &named) != 0 ||
        locked.st_dev != named.st_dev || locked.st_ino != named.st_ino || ftruncate(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

uint32_t instanceKey() {
    static const uint32_t key = computeInstanceKey();
    return key;
}

char pathSeparator() {
    return '/';
}

bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || text.size() >= kReadLimit) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

bool writeFileReplacing(const std::string& path, const std::string& text) {
    return replaceFile(path, [&text](const std::string*) { return text; });
}

bool replaceFile(const std::string& path,
                 const std::function<std::string(const std::string* current)>& produce) {
    const std::string temporary = path + ".tmp";
    const int fd = openTemporaryAlone(temporary);
    if (fd < 0) {
        return false;
    }
    std::string current;
    const bool readable = readWholeFile(path, current);
    const std::string text = produce(readable ? &current : nullptr);
    bool ok = true;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(put);
    }
    // Without the flush a power loss after the rename can leave an empty state file.
    if (ok && fsync(fd) != 0) {
        ok = false;
    }
    // Renamed while still locked, so no other writer can open and truncate it in between.
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
    }
    // Everything is already flushed and in place; closing only releases the lock.
    close(fd);
    if (!ok) {
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

void createFolder(const std::string& path) {
    mkdir(path.c_str(), 0755);
}

void deleteFile(const std::string& path) {
    unlink(path.c_str());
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
