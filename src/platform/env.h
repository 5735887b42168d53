// The little the study needs of the operating system, Win32 and POSIX side by side. The file
// calls go through an Env, so that tests can put one in its place that fails where they say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::veskar {

// Never 0; computed once per load of the library, thread-safe.
uint32_t instanceKey();

// The separator appended to a folder path before a file name.
char pathSeparator();

// How the file system tells file names apart: byte for byte, or without letter case, so that
// "abc.state" and "ABC.state" name one file (Windows, and macOS by default).
enum class FileNames { CaseSensitive, CaseInsensitive };
#if defined(_WIN32) || defined(__APPLE__)
inline constexpr FileNames kSystemFileNames = FileNames::CaseInsensitive;
#else
inline constexpr FileNames kSystemFileNames = FileNames::CaseSensitive;
#endif

// What a call that can fail came to: done, or not, with the system's reason (errno on POSIX,
// GetLastError() on Windows; 0 when a check of our own refused, as for a link in place of the
// temporary file). Callers decide as before on ok alone; the code says why.
struct [[nodiscard]] SystemStatus {
    bool ok = true;
    int32_t code = 0;
    explicit operator bool() const { return ok; }
};
// The system's words for the code; empty when the status is ok.
std::string reasonText(SystemStatus status);

// Busy: another writer holds the temporary file right now; trying again soon will likely work.
// Kept: the text maker left the file as it is.
enum class ReplaceResult { Replaced, Busy, Failed, Kept };
struct [[nodiscard]] ReplaceStatus {
    ReplaceResult result = ReplaceResult::Failed;
    SystemStatus system;  // not ok when Busy or Failed
    bool operator==(ReplaceResult other) const { return result == other; }
};

// What readWholeFile takes of a file: a file of at most this many bytes is read whole.
inline constexpr size_t kMostReadBytes = 65536;

// A temporary file held by this writer alone, from before the file it replaces is read until
// the rename, so saves from several processes never lose each other's changes. Destroyed
// without a rename, it lets go of the file and leaves it for the next writer to replace.
class HeldFile {
  public:
    virtual ~HeldFile() = default;
    // The whole text, or not ok with the reason (part of it may have been written).
    virtual SystemStatus write(std::string_view text) = 0;
    // Onto the disk: without it a power loss after the rename can leave an empty state file.
    virtual SystemStatus flush() = 0;
    // Renames it over path in one step, made durable; Busy while the temporary name is no
    // longer this writer's.
    virtual ReplaceStatus renameOver(const std::string& path) = 0;
};

// The file calls, for the default system ones or a replacement in tests.
class Env {
  public:
    virtual ~Env() = default;
    // Opens with read, write and delete sharing, without blocking; reads at most
    // kMostReadBytes bytes plus one last chunk. Anything but a regular file opens as empty.
    virtual SystemStatus readWholeFile(const std::string& path, std::string& text) = 0;
    // The temporary file made anew, empty, for this writer alone; null with the status (Busy or
    // Failed) when it cannot be. Never through a link and never blocking: a link or anything
    // but a regular file in its place is replaced.
    virtual std::unique_ptr<HeldFile> holdAlone(std::string temporary, ReplaceStatus& status) = 0;
    // Ok also when the folder is there already, or there is no file to delete.
    virtual SystemStatus createFolder(const std::string& path) = 0;
    virtual SystemStatus deleteFile(const std::string& path) = 0;
};

// The operating system's own calls (env_posix.cpp, env_win32.cpp).
Env& defaultEnv();

// The temporary file of path, held, written with the text made from path's current content
// (nullptr when it cannot be read), flushed and renamed over path. No text leaves the file as it
// is (Kept). A save that meets another one in progress fails as Busy.
ReplaceStatus replaceFile(
    Env& env, const std::string& path,
    const std::function<std::optional<std::string>(const std::string* current)>& produce);
// replaceFile with a text of its own. Ok when path now holds text.
SystemStatus writeFileReplacing(Env& env, const std::string& path, const std::string& text);

// A NUL-terminated copy of text on the process heap, for texts handed to the host.
char* copyTextToHeap(const char* text, size_t length);
void releaseHeapText(char* text);

#ifdef _WIN32
std::wstring utf8ToWide(const std::string& text);
#endif

}  // namespace korvel::veskar
