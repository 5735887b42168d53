/*
 * Answers questions about the names in the output file list, where a "*" marks the varying part of
 * a numbered entry, and prints that list.
 */
#include "cli/output_files.h"

namespace korvel::veskar::sim {

namespace {

// Without a "*" this is the whole name.
std::string_view fixedStart(const OutputFile& file) {
    return file.name.substr(0, file.name.find('*'));
}

}  // namespace

bool isNumbered(const OutputFile& file) {
    return file.name.find('*') != std::string_view::npos;
}

// Needs an entry with a "*": part "7" turns "day-*.png" into "day-7.png".
std::string numberedName(const OutputFile& file, std::string_view part) {
    const size_t star = file.name.find('*');
    std::string name(file.name.substr(0, star));
    name += part;
    name += file.name.substr(star + 1);
    return name;
}

// A numbered entry guards every name with its fixed start: a run may write any of them.
bool mayBeOneOf(const OutputFile& file, std::string_view relative) {
    return isNumbered(file) ? relative.substr(0, fixedStart(file).size()) == fixedStart(file)
                            : relative == file.name;
}

std::string_view folderOf(const OutputFile& file) {
    const size_t slash = fixedStart(file).rfind('/');
    return slash == std::string_view::npos ? std::string_view() : file.name.substr(0, slash);
}

void printOutputFiles(std::ostream& out) {
    for (const OutputFile& file : kOutputFiles) {
        const std::string_view compared = file.compared ? "compared" : "not compared";
        // Pads to columns; a longer name still gets one space.
        out << file.name << std::string(file.name.size() < 27 ? 27 - file.name.size() : 1, ' ')
            << compared << std::string(14 - compared.size(), ' ') << file.writer << '\n';
    }
}

}  // namespace korvel::veskar::sim
