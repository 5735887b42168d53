/*
 * Manages a run's output folder and the record that tells a later run which files it may replace.
 * The constructor loads the earlier record, removeEarlierFiles deletes what it lists, and new
 * files are written under a temporary name and renamed by commit. Removal has to come before the
 * writing, because commit refuses a name that exists and was not written in this run. writeRecord
 * comes last, as it saves the names gathered in written_ up to that moment.
 */
#include "cli/output_folder.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "cli/utf8_text.h"

namespace korvel::veskar::sim {

namespace fs = std::filesystem;

namespace {

// One name, no folder: not "." or "..", no separator of either system, no drive or stream.
bool isPlainName(std::string_view name) {
    // The length 4 is given because the set contains a NUL, which would otherwise end the text
    // early.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// What the record may name: a file directly in the folder, or a state file in its state folder.
bool isRecordableName(const std::string& relative) {
    const std::string states = std::string(kRecordedStateFolder) + "/";
    // Tests for the prefix only. What follows must be a plain name, so "data/KorvelVeskar/../x" is
    // refused for its slash.
    if (relative.rfind(states, 0) == 0) {
        return isPlainName(std::string_view(relative).substr(states.size()));
    }
    return isPlainName(relative);
}

// Attributes of the entry itself, never of what a link points to.
#ifdef _WIN32
bool entryHas(const fs::path& path, DWORD wanted) {
    // With wanted 0 the entry must be neither a link nor a folder; with the folder attribute it
    // must be a folder and no link.
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == wanted;
}
#endif

// lstat describes a link itself, so a link to a regular file does not count.
bool isRealFile(const fs::path& path) {
#ifdef _WIN32
    return entryHas(path, 0);
#else
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

}  // namespace

bool isRealFolder(const fs::path& path) {
#ifdef _WIN32
    return entryHas(path, FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

WriteError::WriteError(const fs::path& file, const std::string& reason)
    : std::runtime_error("cannot write " + utf8FromPath(file) + ": " + reason) {}

OutputFolder::OutputFolder(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec || !fs::is_directory(dir_)) {
        throw WriteError(dir_, ec ? ec.message() : std::string("not a folder"));
    }
    // A folder without a record opens no stream, the loop ends at once and both lists stay empty.
    std::ifstream in(dir_ / kRunRecordName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // The file is read as binary, so a "\r" from Windows line ends has to be taken off here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only names of our own files: a damaged or planted record never reaches outside.
        if (isRecordableName(line)) {
            earlier_.insert(line);
        } else if (!line.empty()) {
            ignored_.push_back(line);
        }
    }
}

bool OutputFolder::writtenBefore(const fs::path& relative) const {
    return earlier_.count(genericUtf8FromPath(relative)) != 0;
}

void OutputFolder::removeEarlierFiles(const fs::path& keep) {
    std::error_code ec;
    const fs::path kept = keep.empty() ? fs::path() : fs::weakly_canonical(keep, ec);
    const fs::path states = dir_ / pathFromUtf8(kRecordedStateFolder);
    // Both levels are tested, since a link at either one would lead the removal to another folder.
    const bool statesReal = isRealFolder(states.parent_path()) && isRealFolder(states);
    for (const std::string& relative : earlier_) {
        const fs::path path = dir_ / pathFromUtf8(relative);
        // The constructor let in only plain names and state files, so a name that is not plain is
        // a state file.
        if (!isPlainName(relative) && !statesReal) {
            continue;  // the state folder or the data folder is a link: nothing of ours there
        }
        if (!kept.empty()) {
            const fs::path full = fs::weakly_canonical(path, ec);
            // Compares whole path components: the file is inside keep when all of keep's
            // components match. "out/data2" is therefore not taken to be inside "out/data".
            const auto [end, rest] =
                std::mismatch(kept.begin(), kept.end(), full.begin(), full.end());
            if (end == kept.end()) {
                continue;
            }
        }
        // A link or folder that now holds the name stays. Errors of the removal are ignored;
        // commit refuses the name later if it is still taken.
        if (isRealFile(path)) {
            fs::remove(path, ec);
        }
    }
}

fs::path OutputFolder::temporary(const std::string& relative) const {
    return dir_ / pathFromUtf8(relative + ".tmp");
}

// NewFile cannot be copied; the returned object is built directly in the caller's variable.
NewFile OutputFolder::create(const std::string& relative) const {
    return NewFile(temporary(relative), dir_ / pathFromUtf8(relative));
}

void OutputFolder::writeFile(const std::string& relative, std::string_view bytes) {
    try {
        writeNewFile(temporary(relative), dir_ / pathFromUtf8(relative), bytes);
    } catch (const WriteError&) {
        discard(relative);
        throw;
    }
    commit(relative);
}

void OutputFolder::commit(const std::string& relative) {
    std::error_code ec;
    const fs::path target = dir_ / pathFromUtf8(relative);
    // symlink_status also finds a link whose target is missing. A name already in written_ may be
    // replaced, so a file can be written more than once in a run.
    if (written_.count(relative) == 0 && fs::exists(fs::symlink_status(target, ec))) {
        discard(relative);
        throw WriteError(target, "a file of that name is there and was not written by veskar-sim");
    }
    renameIntoPlace(relative);
    written_.insert(relative);
}

// Replaces an existing file without asking; the check for foreign files is in commit.
void OutputFolder::renameIntoPlace(const std::string& relative) const {
    std::error_code ec;
    const fs::path target = dir_ / pathFromUtf8(relative);
    fs::rename(temporary(relative), target, ec);
    if (ec) {
        discard(relative);
        throw WriteError(target, ec.message());
    }
}

void OutputFolder::discard(const std::string& relative) const {
    std::error_code ec;
    fs::remove(temporary(relative), ec);
}

// Touches no file; it only adds the name for the next record.
void OutputFolder::record(const fs::path& relative) {
    written_.insert(genericUtf8FromPath(relative));
}

void OutputFolder::writeRecord() const {
    const std::string name = kRunRecordName;
    std::string text;
    for (const std::string& relative : written_) {
        text += relative;
        text += '\n';
    }
    try {
        writeNewFile(temporary(name), dir_ / name, text);
    } catch (const WriteError&) {
        discard(name);
        throw;
    }
    // Skips commit, which would refuse the record left by an earlier run and would list the record
    // in itself.
    renameIntoPlace(name);
}

}  // namespace korvel::veskar::sim
