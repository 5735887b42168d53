// A file of the output folder written under its temporary name, made anew as the study makes its
// temporary state file: whatever holds the name is removed (a link itself, never what it points
// to) and a plain file is created in its place, so nothing planted under that name can lead a
// write outside the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::veskar::sim {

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

  private:
    void flush();
    [[noreturn]] void fail(const std::string& reason);

    std::filesystem::path shownAs_;
    std::vector<char> buffer_;
    size_t used_ = 0;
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
