// A file of the output folder written under its temporary name, made anew as the study makes its
// temporary state file: whatever holds the name is removed (a link itself, never what it points
// to) and a plain file is created in its place, so nothing planted under that name can lead a
// write outside the folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::veskar::sim {

// The size and the 64-bit FNV-1a hash of a file's bytes, as the record of a run keeps them.
struct FileDigest {
    uint64_t size = 0;
    uint64_t hash = 14695981039346656037ULL;

    void add(std::string_view bytes);
    bool operator==(const FileDigest&) const = default;
};

FileDigest digestOf(std::string_view bytes);
// The digest of the file's bytes; nothing when it cannot be read whole.
std::optional<FileDigest> digestOfFile(const std::filesystem::path& path);

class NewFile {
  public:
    // Creates path; shownAs is the file that errors name. Throws WriteError.
    NewFile(const std::filesystem::path& path, std::filesystem::path shownAs);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Buffered; throws WriteError when the system refuses the bytes.
    void write(std::string_view bytes);
    // Writes what is buffered and closes the file; throws WriteError.
    void close();
    // Closes the file without writing what is buffered, for a write given up.
    void abandon();
    // Of the bytes written out so far: all of them once the file is closed.
    const FileDigest& digest() const { return digest_; }

  private:
    void flush();
    [[noreturn]] void fail(const std::string& reason);

    std::filesystem::path shownAs_;
    std::vector<char> buffer_;
    size_t used_ = 0;
    FileDigest digest_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Writes bytes as path through a NewFile; throws WriteError naming shownAs.
void writeNewFile(const std::filesystem::path& path, const std::filesystem::path& shownAs,
                  std::string_view bytes);

}  // namespace korvel::veskar::sim
