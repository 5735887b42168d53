/*
 * Writes a file that is always newly created, never an existing one opened again, and computes its
 * size and hash on the way. The constructor removes the old name and creates the file, write
 * collects bytes in a buffer, flush hashes the buffer and hands it to the system, and close
 * flushes the rest. System errors go through fail, which releases the handle and throws WriteError
 * with the path meant for display. Without close, bytes still in the buffer are lost.
 */
#include "output/new_file.h"

#ifdef _WIN32
#include "windows_headers.h"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <cstring>
#include <fstream>

#include "output/write_error.h"

namespace korvel::veskar::sim {

namespace {

constexpr size_t kBufferSize = 64 * 1024;

#ifdef _WIN32
std::string systemReason(DWORD code) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : "";
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // System messages end in a full stop and a line break, which would break up the sentence they
    // are put into.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "system error " + std::to_string(code) : text;
}
#else
std::string systemReason(int code) {
    return std::strerror(code);
}
#endif

}  // namespace

// Carries on from the current hash, so adding data in pieces gives the same digest as adding it at
// once. The cast matters: a signed char of 0x80 or above would be sign-extended and change the
// hash between platforms.
void FileDigest::add(std::string_view bytes) {
    constexpr uint64_t kPrime = 1099511628211ULL;
    uint64_t h = hash;
    for (const char c : bytes) {
        h = (h ^ static_cast<unsigned char>(c)) * kPrime;
    }
    hash = h;
    size += bytes.size();
}

FileDigest digestOf(std::string_view bytes) {
    FileDigest digest;
    digest.add(bytes);
    return digest;
}

std::optional<FileDigest> digestOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    FileDigest digest;
    std::vector<char> buffer(kBufferSize);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its gcount bytes still
        // belong to the digest.
        digest.add(std::string_view(buffer.data(), static_cast<size_t>(in.gcount())));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return digest;
}

NewFile::NewFile(const std::filesystem::path& path, std::filesystem::path shownAs)
    : shownAs_(std::move(shownAs)), buffer_(kBufferSize) {
#ifdef _WIN32
    // Deleting the name removes a link itself, and a second name of a file elsewhere leaves that
    // file alone; CREATE_NEW then fails rather than open anything another process put there.
    const std::wstring name = path.wstring();
    if (!DeleteFileW(name.c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            fail(systemReason(error));
        }
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail(systemReason(GetLastError()));
    }
    // Stored before the checks below so that fail can close it; the destructor does not run when a
    // constructor throws.
    handle_ = file;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        info.nNumberOfLinks != 1) {
        fail("not a plain file of its own");
    }
#else
    // O_EXCL with O_NOFOLLOW: a link that reappears under the name fails the open instead of
    // being followed.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        fail(systemReason(errno));
    }
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        fail(systemReason(errno));
    }
#endif
}

NewFile::~NewFile() {
    abandon();
}

// Closes without flushing and leaves the partly written file on disk. Clearing the handle makes a
// second call harmless.
void NewFile::abandon() {
#ifdef _WIN32
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
#else
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
#endif
}

void NewFile::fail(const std::string& reason) {
    abandon();
    throw WriteError(shownAs_, reason);
}

// Flushes only when the buffer is full and more bytes are waiting: 70000 bytes into an empty
// buffer write out 65536 and keep 4464.
void NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == buffer_.size()) {
            flush();
        }
        const size_t take = std::min(bytes.size(), buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), take);
        used_ += take;
        bytes.remove_prefix(take);
    }
}

// Hashes the buffer once, before the loop, since the system may take it in several parts. The
// digest therefore covers flushed bytes only and is complete after close.
void NewFile::flush() {
    digest_.add(std::string_view(buffer_.data(), used_));
    size_t done = 0;
    while (done < used_) {
#ifdef _WIN32
        DWORD put = 0;
        if (!WriteFile(handle_, buffer_.data() + done, static_cast<DWORD>(used_ - done), &put,
                       nullptr) ||
            put == 0) {
            fail(systemReason(GetLastError()));
        }
#else
        const ssize_t put = ::write(fd_, buffer_.data() + done, used_ - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing sets no errno, so it is reported as EIO; carrying on would
        // loop forever.
        if (put <= 0) {
            fail(systemReason(put < 0 ? errno : EIO));
        }
#endif
        done += static_cast<size_t>(put);
    }
    used_ = 0;
}

void NewFile::close() {
    flush();
#ifdef _WIN32
    const BOOL closed = CloseHandle(handle_);
    handle_ = nullptr;
    if (!closed) {
        fail(systemReason(GetLastError()));
    }
#else
    const int closed = ::close(fd_);
    // Cleared before the result is checked, because fail calls abandon, which would otherwise
    // close the same descriptor again.
    fd_ = -1;
    if (closed != 0) {
        fail(systemReason(errno));
    }
#endif
}

void writeNewFile(const std::filesystem::path& path, const std::filesystem::path& shownAs,
                  std::string_view bytes) {
    NewFile file(path, shownAs);
    file.write(bytes);
    file.close();
}

}  // namespace korvel::veskar::sim
