// Loading a study library by its three exports.
#include <string>

#include "host/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace korvel::veskar::sim {

namespace {

#ifdef _WIN32
// Returns null on failure and writes reason only then.
void* openLibrary(const std::string& path, std::string& reason) {
    // The path is UTF-8, like every file name of the project.
    std::wstring wide;
    // A length of -1 converts up to and including the terminator. With no flags set, malformed
    // bytes are replaced rather than refused, so such a path fails later, at the load.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length > 0) {
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    }
    HMODULE module = LoadLibraryW(wide.c_str());
    if (module == nullptr) {
        // The error code is read straight after the failed load, before another system call can
        // change it.
        reason = "Windows error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(module);
}

// Goes through void (*)() so that the cast between function types stays warning-free.
using AnyFunction = void (*)();

AnyFunction findExport(void* handle, const char* name) {
    return reinterpret_cast<AnyFunction>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeLibrary(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}
#else
void* openLibrary(const std::string& path, std::string& reason) {
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
    // later study call. RTLD_LOCAL keeps its symbols from being used to resolve those of libraries
    // loaded afterwards.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Fetched once into a variable because reading the message also clears it; a second call
        // would return null.
        const char* text = dlerror();
        reason = text != nullptr ? text : "unknown error";
    }
    return handle;
}

using AnyFunction = void (*)();

AnyFunction findExport(void* handle, const char* name) {
    return reinterpret_cast<AnyFunction>(dlsym(handle, name));
}

void closeLibrary(void* handle) {
    dlclose(handle);
}
#endif

}  // namespace

std::unique_ptr<StudyLibrary> StudyLibrary::load(const std::string& path, std::string& error) {
    std::string reason;
    void* handle = openLibrary(path, reason);
    if (handle == nullptr) {
        error = "cannot load the study library \"" + path + "\": " + reason;
        return nullptr;
    }
    std::unique_ptr<StudyLibrary> library(new StudyLibrary());
    // Stored at once, so that any return from here on closes the library through the destructor.
    library->handle_ = handle;
    // Holds the first export not found, in the order tested. If the version and the study are both
    // absent, the message names scdll_DLLVersion.
    const char* missing = nullptr;
    if (AnyFunction f = findExport(handle, "scdll_DLLName")) {
        library->name_ = reinterpret_cast<StudyNameFunction>(f);
    } else {
        missing = "scdll_DLLName";
    }
    if (AnyFunction f = findExport(handle, "scdll_DLLVersion")) {
        library->version_ = reinterpret_cast<StudyVersionFunction>(f);
    } else if (missing == nullptr) {
        missing = "scdll_DLLVersion";
    }
    if (AnyFunction f = findExport(handle, "scsf_Veskar")) {
        library->study_ = reinterpret_cast<StudyFunction>(f);
    } else if (missing == nullptr) {
        missing = "scsf_Veskar";
    }
    if (missing != nullptr) {
        error = "the study library \"" + path + "\" lacks the export " + missing;
        return nullptr;  // the destructor closes the handle
    }
    error.clear();
    return library;
}

// Wraps functions already in the process and stores no handle. Null pointers are accepted:
// displayName, version and call each test theirs.
std::unique_ptr<StudyLibrary> StudyLibrary::fromFunctions(StudyNameFunction name,
                                                          StudyVersionFunction version,
                                                          StudyFunction study) {
    std::unique_ptr<StudyLibrary> library(new StudyLibrary());
    library->name_ = name;
    library->version_ = version;
    library->study_ = study;
    return library;
}

// Closing can unmap the code the three function pointers refer to, so neither they nor strings
// they returned may be used afterwards. displayName returns a copy for that reason.
StudyLibrary::~StudyLibrary() {
    if (handle_ != nullptr) {
        closeLibrary(handle_);
    }
}

std::string StudyLibrary::displayName() const {
    const char* name = name_ != nullptr ? name_() : nullptr;
    return name != nullptr ? name : "";
}

// Gives 0 without a version function, which looks the same as a library reporting 0.
int32_t StudyLibrary::version() const {
    return version_ != nullptr ? version_() : 0;
}

void StudyLibrary::call(StudyInterface& sc) const {
    if (study_ != nullptr) {
        study_(&sc);
    }
}

}  // namespace korvel::veskar::sim
