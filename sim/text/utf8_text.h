// File names and console text of the simulator are UTF-8 throughout, on Windows too: paths are
// made from and turned into UTF-8 explicitly, arguments are read from the wide command line and
// a console is written in UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvel::veskar::sim {

std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);
// With forward slashes, as error lines show paths.
std::string genericUtf8FromPath(const std::filesystem::path& path);

// The program's arguments in UTF-8, the program name first.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Writes text and a line feed to standard error: UTF-16 to a Windows console, UTF-8 bytes
// everywhere else.
void writeErrorLine(const std::string& text);

}  // namespace korvel::veskar::sim
