/*
 * Builds the file names a run writes from the entries of kOutputFiles, and judges in the other
 * direction whether a given name could belong to an entry. The "*" of a numbered entry splits its
 * name into a fixed start and a fixed end: numberedName fills the gap between them, and mayBeOneOf
 * checks what stands there. accountNameParts turns accounts into text fit for such a gap, adding a
 * hash where the plain form would be ambiguous.
 */
#include "output/output_files.h"

#include <cstdint>
#include <cstdio>

namespace korvel::veskar::sim {

namespace {

// A name without "*" comes back whole, since find then gives npos.
std::string_view fixedStart(const OutputFile& file) {
    return file.name.substr(0, file.name.find('*'));
}

constexpr size_t kNamePartKept = 80;

bool keptInNamePart(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
           c == '_';
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

// FNV-1a, 32 bits, as 8 hexadecimal digits after a "-".
std::string hashSuffix(const std::string& text) {
    uint32_t hash = 0x811C9DC5u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    char digits[12];
    std::snprintf(digits, sizeof digits, "-%08x", static_cast<unsigned>(hash));
    return digits;
}

}  // namespace

std::vector<std::string> accountNameParts(const std::vector<std::string>& accounts) {
    std::vector<std::string> parts;
    std::vector<bool> changed;
    for (const std::string& account : accounts) {
        std::string part;
        for (const char c : account.substr(0, kNamePartKept)) {
            part += keptInNamePart(c) ? c : '_';
        }
        // Cutting at 80 bytes counts as a change too, so long accounts with the same first 80
        // bytes are told apart by the hash of their full text.
        changed.push_back(part != account);
        parts.push_back(std::move(part));
    }
    // Runs before any hash is added: "Sim 1" and "Sim_1" both give the part "Sim_1", so the
    // unchanged second one is marked as well.
    for (size_t i = 0; i < parts.size(); ++i) {
        for (size_t k = 0; k < parts.size() && !changed[i]; ++k) {
            changed[i] = k != i && lowerCase(parts[k]) == lowerCase(parts[i]);
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (changed[i]) {
            parts[i] += hashSuffix(accounts[i]);
        }
    }
    return parts;
}

bool isNumbered(const OutputFile& file) {
    return file.name.find('*') != std::string_view::npos;
}

std::string numberedName(const OutputFile& file, std::string_view part) {
    // The entry must be numbered: without a "*", star + 1 wraps to 0 and the whole name is
    // appended again.
    const size_t star = file.name.find('*');
    std::string name(file.name.substr(0, star));
    name += part;
    name += file.name.substr(star + 1);
    return name;
}

// A numbered entry's names are its fixed start and end around one plain name: the ones a run
// may write.
bool mayBeOneOf(const OutputFile& file, std::string_view relative) {
    if (!isNumbered(file)) {
        return relative == file.name;
    }
    const std::string_view start = fixedStart(file);
    const std::string_view end = file.name.substr(start.size() + 1);
    // The "<=" demands at least one byte between start and end, so "day-.png" is refused for
    // "day-*.png".
    if (relative.size() <= start.size() + end.size() || relative.substr(0, start.size()) != start ||
        relative.substr(relative.size() - end.size()) != end) {
        return false;
    }
    const std::string_view part =
        relative.substr(start.size(), relative.size() - start.size() - end.size());
    // The explicit length 4 keeps the NUL byte in the set; a plain literal would end before it.
    return part != "." && part != ".." &&
           part.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

bool isOutputFileName(std::string_view relative) {
    for (const OutputFile& file : kOutputFiles) {
        if (mayBeOneOf(file, relative)) {
            return true;
        }
    }
    return false;
}

std::string_view folderOf(const OutputFile& file) {
    const size_t slash = fixedStart(file).rfind('/');
    return slash == std::string_view::npos ? std::string_view() : file.name.substr(0, slash);
}

void printOutputFiles(std::ostream& out) {
    for (const OutputFile& file : kOutputFiles) {
        const std::string_view compared = file.compared ? "compared" : "not compared";
        out << file.name << std::string(file.name.size() < 27 ? 27 - file.name.size() : 1, ' ')
            << compared << std::string(14 - compared.size(), ' ') << file.writer << '\n';
    }
}

}  // namespace korvel::veskar::sim
