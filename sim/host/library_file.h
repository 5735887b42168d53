// Where a program finds the study library, and the release version the library file carries.
#pragma once

#include <optional>
#include <string>

namespace korvel::veskar::sim {

// The file of that name in the running program's own folder (UTF-8), or the bare name when the
// program's path cannot be found.
std::string fileNextToProgram(const std::string& fileName);

// The library file a command line names (UTF-8): a path, a bare name meaning the file in the
// current folder, made absolute so that the system's search for libraries (the loader's
// folders, the system folder on Windows) never loads another file of that name in its place.
// The text as given when the current folder cannot be found.
std::string libraryFileOf(const std::string& argument);

// "1.0.0" from the library's version resource on Windows, from its what(1) string elsewhere;
// nothing when the file is missing or carries no version.
std::optional<std::string> libraryVersion(const std::string& path);

}  // namespace korvel::veskar::sim
