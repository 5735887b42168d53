/*
 * Finds files by name beside the running program or in the current folder, and reads a release
 * version out of a library file. Paths go in and come out as UTF-8; on Windows they are turned
 * into UTF-16 for the system's calls and back again. The public functions do not depend on one
 * another or on any call order. When a lookup fails, the path functions hand back the caller's
 * text and the version is left empty.
 */
#include "host/library_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvel::veskar::sim {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
std::wstring wideFromUtf8(const std::string& text) {
    std::wstring wide;
    // With -1 as the input length the count includes the terminator: "ab" gives 3, so the string
    // is sized to 2. A count of 1 is an empty text and 0 a failure; both give an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length > 1) {
        wide.resize(static_cast<size_t>(length - 1));
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    }
    return wide;
}

std::string utf8FromWide(const std::wstring& wide) {
    std::string text;
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length > 1) {
        text.resize(static_cast<size_t>(length - 1));
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    }
    return text;
}
#endif

}  // namespace

std::string fileNextToProgram(const std::string& fileName) {
#ifdef _WIN32
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) {
            return fileName;
        }
        // A buffer that is too small is filled and the length returned equals its size, so only a
        // smaller length proves the path whole. Otherwise the buffer doubles, from 260 to 520 and
        // on.
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const size_t slash = program.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        return fileName;
    }
    return utf8FromWide(program.substr(0, slash + 1)) + fileName;
#else
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) {
        return fileName;
    }
    return (program.parent_path() / fileName).string();
#endif
}

std::string libraryFileOf(const std::string& argument) {
    if (argument.empty()) {
        return argument;
    }
    std::error_code ec;
#ifdef _WIN32
    // With backslashes only: LoadLibrary takes no forward slash in a path.
    fs::path absolute = fs::absolute(fs::path(wideFromUtf8(argument)), ec);
    return ec ? argument : utf8FromWide(absolute.make_preferred().wstring());
#else
    const fs::path absolute = fs::absolute(fs::path(argument), ec);
    return ec ? argument : absolute.string();
#endif
}

#ifdef _WIN32
std::optional<std::string> libraryVersion(const std::string& path) {
    const std::wstring wide = wideFromUtf8(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) {
        return std::nullopt;
    }
    // Will point into block, so block has to live until the numbers have been read.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    // Each 32-bit half packs two numbers: 0x00010002 and a high word of 3 give "1.2.3". The fourth
    // number is left out.
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS));
}
#else
std::optional<std::string> libraryVersion(const std::string& path) {
    // The library is a few megabytes; anything far larger is not the study.
    constexpr std::uintmax_t kLargest = 64 << 20;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kLargest) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::string kMark = "@(#)Veskar ";
    const size_t at = bytes.find(kMark);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string version;
    // The digits run up to a null byte or the end of the file. Any character but a digit or a dot
    // rejects the whole version, not just the rest of it.
    for (size_t i = at + kMark.size(); i < bytes.size() && bytes[i] != '\0'; ++i) {
        const char c = bytes[i];
        if ((c < '0' || c > '9') && c != '.') {
            return std::nullopt;
        }
        version += c;
    }
    if (version.empty()) {
        return std::nullopt;
    }
    return version;
}
#endif

}  // namespace korvel::veskar::sim
