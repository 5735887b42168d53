// The release version the study library and the simulator carry: the library file read as
// veskar-sim --version reads it, and on Windows the version resource as Windows shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "host/library_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using korvel::veskar::sim::libraryVersion;

TEST(LibraryVersion, ReadFromTheStudyOnlyWhenItCarriesOne) {
    // The other libraries of the table are looked up next to this one through replace_filename, so
    // they have to be built into the same folder.
    const fs::path study = VESKAR_LIBRARY;
#ifdef _WIN32
    const char* bare = "bare-study.dll";
    const char* saving = "bare-saving-study.dll";
#else
    const char* bare = "bare-study.so";
    const char* saving = "bare-saving-study.so";
#endif
    struct Case {
        fs::path file;
        std::optional<std::string> version;
    };
    // A file that does not exist gives the same nullopt as a library that carries no version, so a
    // caller cannot tell the two apart by the result.
    const Case cases[] = {
        {study, std::string(VESKAR_VERSION)},
        {fs::path(study).replace_filename(bare), std::nullopt},  // a library without a version
        {fs::path(study).replace_filename(saving), std::nullopt},
        {fs::path(study).replace_filename("no-such-library"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // Compares optionals: an empty string in place of nullopt would fail here.
        EXPECT_EQ(libraryVersion(c.file.string()), c.version);
    }
}

#ifdef _WIN32
// One value of the version resource's string table, through the calls Explorer uses.
std::wstring versionString(const std::wstring& file, const std::wstring& key) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    // Raw storage for the whole resource. VerQueryValueW hands back a pointer into it, so the text
    // must be copied out before this string goes away.
    std::string block(size, '\0');
    // The bracketed texts returned on failure match no expected value, so a missing resource shows
    // up as a readable mismatch.
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        return L"(no version resource)";
    }
    wchar_t* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + key;
    if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
        value == nullptr) {
        return L"(missing)";
    }
    // For a string the length counts the closing NUL, which is dropped: "Veskar" is reported as 7
    // and returned as 6 characters. The zero check keeps the unsigned length from wrapping.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(LibraryVersion, WindowsShowsProductMakerVersionAndDescription) {
    const std::wstring version(VESKAR_VERSION, VESKAR_VERSION + std::strlen(VESKAR_VERSION));
    for (const std::wstring file : {L"KorvelVeskar_64.dll", L"veskar-sim.exe"}) {
        SCOPED_TRACE(std::string(file.begin(), file.end()));
        EXPECT_EQ(versionString(file, L"ProductName"), L"Veskar");
        EXPECT_EQ(versionString(file, L"CompanyName"), L"Korvel");
        EXPECT_EQ(versionString(file, L"FileVersion"), version);
        EXPECT_EQ(versionString(file, L"ProductVersion"), version);
        EXPECT_EQ(versionString(file, L"OriginalFilename"), file);
        // rfind starting at position 0 can match only there, which makes this a prefix test; the
        // rest of the description is free.
        EXPECT_EQ(versionString(file, L"FileDescription").rfind(L"Veskar ", 0), 0u);
    }
}
#endif

}  // namespace
