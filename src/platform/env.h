// The little the study needs of the operating system, Win32 and POSIX side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
struct SystemStatus {
    bool ok = true;
    int32_t code = 0;
    explicit operator bool() const { return ok; }
};
// The system's words for the code; empty when the status is ok.
std::string reasonText(SystemStatus status);

// What readWholeFile takes of a file: a file of at most this many bytes is read whole.
inline constexpr size_t kMostReadBytes = 65536;
// Opens with read, write and delete sharing, without blocking; reads at most kMostReadBytes
// bytes plus one last chunk. Anything but a regular file opens as empty.
SystemStatus readWholeFile(const std::string& path, std::string& text);
// Writes path + ".tmp", flushes it, renames it over path. Ok when path now holds text.
SystemStatus writeFileReplacing(const std::string& path, const std::string& text);
// Busy: another writer holds the temporary file right now; trying again soon will likely work.
// Kept: the text maker left the file as it is.
enum class ReplaceResult { Replaced, Busy, Failed, Kept };
struct ReplaceStatus {
    ReplaceResult result = ReplaceResult::Failed;
    SystemStatus system;  // not ok when Busy or Failed
    bool operator==(ReplaceResult other) const { return result == other; }
};
// Like writeFileReplacing, with the text made from the file's current content (nullptr when it
// cannot be read); no text leaves the file as it is. The temporary file is held exclusively
// from before that read until the rename, so saves from several processes never lose each
// other's changes; a save that meets another one in progress fails as Busy. The temporary file
// is never written through a link and never blocks: a link or anything but a regular file in
// its place is replaced.
ReplaceStatus replaceFile(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string* current)>& produce);
// Ok also when the folder is there already, or there is no file to delete.
SystemStatus createFolder(const std::string& path);
SystemStatus deleteFile(const std::string& path);

// A NUL-terminated copy of text on the process heap, for texts handed to the host.
char* copyTextToHeap(const char* text, size_t length);
void releaseHeapText(char* text);

#ifdef _WIN32
std::wstring utf8ToWide(const std::string& text);
#endif

}  // namespace korvel::veskar
