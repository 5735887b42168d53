// Files for tests: whole-file reads and writes, UTF-8 paths and a scratch folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace korvel::veskar::testing {

// Bytes pass through the read and write helpers unchanged, since both open in binary mode, and a
// file that cannot be opened reads as an empty string. The two path helpers are inverses that
// carry UTF-8 in a plain std::string. A scratch folder exists from construction to destruction, so
// files inside it must be closed before it goes out of scope.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier contents; the parent folder must already exist.
inline void putFileText(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

inline std::filesystem::path pathOfUtf8(const std::string& text) {
    // Going through char8_t marks the bytes as UTF-8; a plain std::string would be read in the
    // native narrow encoding on Windows.
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A folder of its own under the temporary folder, removed again at the end of the test.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& prefix) {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing a filesystem_error, which would
        // end the process if it left a destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder twice, the first time while the other object still uses
    // it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace korvel::veskar::testing
