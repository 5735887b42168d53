/*
 * Converts paths, arguments and error text between UTF-8 and what the platform takes. Paths go
 * through char8_t strings, which std::filesystem reads as UTF-8 whatever the code page. The
 * Windows branches call the wide API and, when it yields no argument list or standard error is no
 * console, fall through to the plain byte code after them.
 */
#include "text/utf8_text.h"

#include <cstdio>

#ifdef _WIN32
#include "windows_headers.h"

#include <shellapi.h>
#endif

namespace korvel::veskar::sim {

namespace {

std::string fromU8(const std::u8string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

#ifdef _WIN32
std::string utf8FromWide(const wchar_t* text) {
    // With -1 as input length the count includes the terminating zero, so 1 means empty text and 0
    // a failed conversion; both return an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return std::string();
    }
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length - 1));
    return out;
}
#endif

}  // namespace

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return fromU8(path.u8string());
}

std::string genericUtf8FromPath(const std::filesystem::path& path) {
    return fromU8(path.generic_u8string());
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
    // argv holds the arguments in the ANSI code page, where most other scripts are lost.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i) {
            arguments.push_back(utf8FromWide(wide[i]));
        }
        // One block holds the array and its strings, so a single free is enough, once the copies
        // are made.
        LocalFree(wide);
        return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

void writeErrorLine(const std::string& text) {
    // Text still buffered in stderr must come out before the console write, which bypasses stdio.
    std::fflush(stderr);
#ifdef _WIN32
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which sends redirected output to the byte path.
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        const std::string line = text + "\n";
        const int length =
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
        if (length > 0) {
            MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                                length);
            DWORD written = 0;
            WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        }
        return;
    }
#endif
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace korvel::veskar::sim
