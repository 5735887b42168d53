// Win32 side of the platform layer: the study library as the host loads it.
#include "interface/windows_headers.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/env.h"
#include "platform/key_mix.h"

namespace korvel::veskar {
namespace {

constexpr DWORD kReadChunk = 4096;

// A regular file on disk with one name, not a link, a directory or a device.
bool isPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY |
                                     FILE_ATTRIBUTE_DEVICE)) == 0 &&
           info.nNumberOfLinks == 1;
}

// Deletes a read-only file in place of the temporary file (left by a copy or by another user)
// through one unshared handle: no writer at work holds it, and only what was opened is made
// writable and deleted. A file with a second name elsewhere keeps its attribute and is refused.
bool deleteReadOnly(const std::wstring& temporary, bool& busy, DWORD& error) {
    HANDLE file =
        CreateFileW(temporary.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        busy = error == ERROR_SHARING_VIOLATION;
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    bool deleted = false;
    if (GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1 &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        deleted = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) &&
                  SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        error = deleted ? 0 : GetLastError();
    }
    CloseHandle(file);
    return deleted;
}

// Makes the temporary file anew and opens it without sharing, so a second writer that collides
// fails (busy). Whatever held the name is deleted first, never opened for writing: a link
// (under Wine a Unix symbolic link looks like a plain file and would be followed), a second
// name of a file elsewhere, or what an older attempt left, read-only too. A writer still at work
// holds its file unshared, so its file cannot be deleted and the collision shows as a sharing
// violation.
// On failure error holds GetLastError() of the call that failed (0 when a check of ours refused).
HANDLE openTemporaryAlone(const std::wstring& temporary, bool& busy, DWORD& error) {
    busy = false;
    error = 0;
    if (!DeleteFileW(temporary.c_str())) {
        error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            busy = true;
            return INVALID_HANDLE_VALUE;
        }
        const DWORD attributes = GetFileAttributesW(temporary.c_str());
        const bool readOnly = error == ERROR_ACCESS_DENIED &&
                              attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly ? !deleteReadOnly(temporary, busy, error)
                     : error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return INVALID_HANDLE_VALUE;
        }
    }
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Another writer made the file between the delete and the create; a name that is taken
        // but shows no file (a dangling Unix link under Wine) is no collision and stays refused.
        error = GetLastError();
        busy = error == ERROR_SHARING_VIOLATION ||
               (error == ERROR_FILE_EXISTS &&
                GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES);
        return INVALID_HANDLE_VALUE;
    }
    error = 0;
    if (!isPlainFile(file)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// The temporary file, held unshared until it is renamed or let go.
class Win32HeldFile final : public HeldFile {
  public:
    Win32HeldFile(std::wstring temporary, HANDLE file)
        : temporary_(std::move(temporary)), file_(file) {}
    ~Win32HeldFile() override { release(); }
    Win32HeldFile(const Win32HeldFile&) = delete;
    Win32HeldFile& operator=(const Win32HeldFile&) = delete;

    SystemStatus write(std::string_view text) override {
        if (text.size() > std::numeric_limits<DWORD>::max()) {
            return SystemStatus{false, 0};
        }
        const auto length = static_cast<DWORD>(text.size());
        DWORD written = 0;
        if (!WriteFile(file_, text.data(), length, &written, nullptr)) {
            return SystemStatus{false, static_cast<int32_t>(GetLastError())};
        }
        return written == length ? SystemStatus{} : SystemStatus{false, 0};
    }

    SystemStatus flush() override {
        return FlushFileBuffers(file_) ? SystemStatus{}
                                       : SystemStatus{false, static_cast<int32_t>(GetLastError())};
    }

    ReplaceStatus renameOver(const std::string& path) override {
        // Closed before the rename: a handle still open on the source blocks the move under Wine.
        release();
        const std::wstring widePath = utf8ToWide(path);
        if (MoveFileExW(temporary_.c_str(), widePath.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            return ReplaceStatus{ReplaceResult::Failed,
                                 SystemStatus{false, static_cast<int32_t>(GetLastError())}};
        }
        return ReplaceStatus{ReplaceResult::Replaced, SystemStatus{}};
    }

  private:
    void release() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
            file_ = INVALID_HANDLE_VALUE;
        }
    }

    std::wstring temporary_;
    HANDLE file_;
};

class Win32Env final : public Env {
  public:
    SystemStatus readWholeFile(const std::string& path, std::string& text) override {
        text.clear();
        const std::wstring widePath = utf8ToWide(path);
        HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return SystemStatus{false, static_cast<int32_t>(GetLastError())};
        }
        // A pipe or a device is never read (it could block): it reads as empty, like a damaged
        // file.
        if (GetFileType(file) != FILE_TYPE_DISK) {
            CloseHandle(file);
            return SystemStatus{};
        }
        char buffer[kReadChunk];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, buffer, kReadChunk, &got, nullptr) || got == 0) {
                break;
            }
            if (text.size() >= kMostReadBytes) {
                break;
            }
            text.append(buffer, got);
        }
        CloseHandle(file);
        return SystemStatus{};
    }

    std::unique_ptr<HeldFile> holdAlone(std::string temporary, ReplaceStatus& status) override {
        std::wstring wideTemporary = utf8ToWide(temporary);
        bool busy = false;
        DWORD error = 0;
        HANDLE file = openTemporaryAlone(wideTemporary, busy, error);
        if (file == INVALID_HANDLE_VALUE) {
            status = ReplaceStatus{busy ? ReplaceResult::Busy : ReplaceResult::Failed,
                                   SystemStatus{false, static_cast<int32_t>(error)}};
            return nullptr;
        }
        return std::make_unique<Win32HeldFile>(std::move(wideTemporary), file);
    }

    SystemStatus createFolder(const std::string& path) override {
        const std::wstring widePath = utf8ToWide(path);
        if (CreateDirectoryW(widePath.c_str(), nullptr)) {
            return SystemStatus{};
        }
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return SystemStatus{};
        }
        return SystemStatus{false, static_cast<int32_t>(error)};
    }

    SystemStatus deleteFile(const std::string& path) override {
        if (DeleteFileW(utf8ToWide(path).c_str())) {
            return SystemStatus{};
        }
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return SystemStatus{};
        }
        return SystemStatus{false, static_cast<int32_t>(error)};
    }
};

}  // namespace

uint32_t instanceKey() {
    static const uint32_t key = mixKey(GetTickCount(), GetCurrentProcessId());
    return key;
}

char pathSeparator() {
    return '\\';
}

std::wstring utf8ToWide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    const int converted = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    if (converted <= 0) {
        return std::wstring();
    }
    // The count includes the terminating zero.
    wide.resize(static_cast<size_t>(converted - 1));
    return wide;
}

std::string reasonText(SystemStatus status) {
    if (status.ok) {
        return std::string();
    }
    if (status.code == 0) {
        return "refused";
    }
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(status.code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 && text != nullptr ? std::string(text, length)
                                                       : "error " + std::to_string(status.code);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason;
}

Env& defaultEnv() {
    static Win32Env env;
    return env;
}

char* copyTextToHeap(const char* text, size_t length) {
    HANDLE heap = GetProcessHeap();
    if (heap == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(HeapAlloc(heap, 0, length + 1));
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
    if (text != nullptr) {
        HeapFree(GetProcessHeap(), 0, text);
    }
}

}  // namespace korvel::veskar
