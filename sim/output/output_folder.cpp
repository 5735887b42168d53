/*
 * Takes a run's files from a temporary name to their final one and keeps the record by which a
 * later run recognises them. The constructor reads the earlier record and sorts its lines into
 * earlier_, files still matching their digest, and left_, lines not followed. removeEarlierFiles
 * then clears the way, because commit refuses a target that exists unless this run wrote it. Each
 * commit or record call adds to written_, which writeRecord saves as the new record, so it belongs
 * after the last file.
 */
#include "output/output_folder.h"

#ifdef _WIN32
#include "windows_headers.h"
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "output/output_files.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

namespace fs = std::filesystem;

namespace {

bool inStateFolder(const std::string& relative) {
    return relative.rfind(std::string(kRecordedStateFolder) + "/", 0) == 0;
}

// "name<TAB>size<TAB>hash": the size in decimal, the hash in 16 hexadecimal digits.
bool parseRecordLine(const std::string& line, std::string& name, FileDigest& digest) {
    // The tabs are sought from the right, so a tab inside the name stays part of it. A tab at
    // position 0 is ruled out first, as second - 1 would wrap around.
    const size_t second = line.rfind('\t');
    const size_t first = second == std::string::npos || second == 0 ? std::string::npos
                                                                    : line.rfind('\t', second - 1);
    if (first == std::string::npos) {
        return false;
    }
    const std::string_view size = std::string_view(line).substr(first + 1, second - first - 1);
    const std::string_view hash = std::string_view(line).substr(second + 1);
    const auto sizeRead = std::from_chars(size.data(), size.data() + size.size(), digest.size);
    const auto hashRead = std::from_chars(hash.data(), hash.data() + hash.size(), digest.hash, 16);
    // from_chars stops quietly at the first character it cannot use, so the end pointers show
    // whether the whole field was a number: "12x" is refused. The hash must have the exact form
    // recordLine writes, lower case and zero-padded. On failure name is untouched, but digest may
    // already be partly filled.
    if (size.empty() || sizeRead.ec != std::errc() || sizeRead.ptr != size.data() + size.size() ||
        hash.size() != 16 || hashRead.ec != std::errc() ||
        hashRead.ptr != hash.data() + hash.size() ||
        hash.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return false;
    }
    name = line.substr(0, first);
    return true;
}

std::string recordLine(const std::string& name, const FileDigest& digest) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(digest.hash));
    return name + "\t" + std::to_string(digest.size) + "\t" + hash + "\n";
}

// Attributes of the entry itself, never of what a link points to.
#ifdef _WIN32
bool entryHas(const fs::path& path, DWORD wanted) {
    // The masked bits must equal wanted: 0 asks for neither a folder nor a reparse point,
    // FILE_ATTRIBUTE_DIRECTORY for a folder that is not a reparse point.
    const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == wanted;
}
#endif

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

OutputFolder::OutputFolder(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    // is_directory follows links, so the output folder itself may be a link to a folder, unlike
    // the state folder inside it.
    if (ec || !fs::is_directory(dir_)) {
        throw WriteError(dir_, ec ? ec.message() : std::string("not a folder"));
    }
    readRecord();
}

// Only our own files, and only as we left them: a damaged, planted or outdated record never
// reaches outside, nor removes a file someone changed or put in place of ours.
void OutputFolder::readRecord() {
    using Reason = RecordLineLeft::Reason;
    const fs::path states = dir_ / pathFromUtf8(kRecordedStateFolder);
    // Both levels are checked, since a link at "data" would lead elsewhere just as one at
    // "data/KorvelVeskar" would.
    const bool statesReal = isRealFolder(states.parent_path()) && isRealFolder(states);
    // A missing record opens as a failed stream: the loop does not run, and no file counts as
    // written before.
    std::ifstream in(dir_ / kRunRecordName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::string name;
        FileDigest listed;
        if (!parseRecordLine(line, name, listed)) {
            left_.push_back({line, isOutputFileName(line) ? Reason::NoDigest : Reason::NotOurs});
            continue;
        }
        if (!isOutputFileName(name)) {
            left_.push_back({name, Reason::NotOurs});
            continue;
        }
        const fs::path path = dir_ / pathFromUtf8(name);
        if ((inStateFolder(name) && !statesReal) || !isRealFile(path)) {
            continue;  // gone, or reached through a link: nothing of ours to remove
        }
        // A file that cannot be read gives an empty optional, which equals no digest, so it is
        // reported as changed and stays.
        if (digestOfFile(path) == std::optional<FileDigest>(listed)) {
            earlier_.insert(name);
        } else {
            left_.push_back({name, Reason::Changed});
        }
    }
}

bool OutputFolder::writtenBefore(const fs::path& relative) const {
    return earlier_.count(genericUtf8FromPath(relative)) != 0;
}

std::optional<RecordLineLeft::Reason> OutputFolder::leftBecause(const std::string& relative) const {
    for (const RecordLineLeft& line : left_) {
        if (line.name == relative) {
            return line.reason;
        }
    }
    return std::nullopt;
}

// earlier_ is left as it is, so writtenBefore still answers for the earlier run after its files
// are gone.
void OutputFolder::removeEarlierFiles(const fs::path& keep) {
    std::error_code ec;
    const fs::path kept = keep.empty() ? fs::path() : fs::weakly_canonical(keep, ec);
    const fs::path states = dir_ / pathFromUtf8(kRecordedStateFolder);
    // Looked up again here, because a folder may have become a link since the record was read.
    const bool statesReal = isRealFolder(states.parent_path()) && isRealFolder(states);
    for (const std::string& relative : earlier_) {
        const fs::path path = dir_ / pathFromUtf8(relative);
        if (inStateFolder(relative) && !statesReal) {
            continue;  // the state folder or the data folder is a link: nothing of ours there
        }
        if (!kept.empty()) {
            const fs::path full = fs::weakly_canonical(path, ec);
            // Compares whole path components: keep "out/data" covers
            // "out/data/KorvelVeskar/a.state" but not "out/data2/a.state". The form with both ends
            // is needed as full may be the shorter path.
            const auto [end, rest] =
                std::mismatch(kept.begin(), kept.end(), full.begin(), full.end());
            if (end == kept.end()) {
                continue;
            }
        }
        if (isRealFile(path)) {
            fs::remove(path, ec);
        }
    }
}

fs::path OutputFolder::temporary(const std::string& relative) const {
    return dir_ / pathFromUtf8(relative + ".tmp");
}

// The caller writes and closes the file, then passes its digest() to commit, or calls discard when
// giving up.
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
    // Outside the try block, since commit removes the temporary file itself when it fails.
    commit(relative, digestOf(bytes));
}

void OutputFolder::commit(const std::string& relative, const FileDigest& digest) {
    std::error_code ec;
    const fs::path target = dir_ / pathFromUtf8(relative);
    // symlink_status looks at the entry itself, so even a link that leads nowhere counts as a file
    // in the way. A name already in written_ passes, which lets a run write the same file twice.
    if (written_.count(relative) == 0 && fs::exists(fs::symlink_status(target, ec))) {
        discard(relative);
        throw WriteError(target, "a file of that name is there and was not written by veskar-sim");
    }
    renameIntoPlace(relative);
    written_[relative] = digest;
}

void OutputFolder::renameIntoPlace(const std::string& relative) const {
    std::error_code ec;
    const fs::path target = dir_ / pathFromUtf8(relative);
    // The temporary name lies in the same folder as the target, so the rename moves no data and
    // the final name does not show a half-written file.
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

void OutputFolder::record(const fs::path& relative) {
    // A file that cannot be read is left out of the record without an error, so a later run will
    // not treat it as its own.
    if (const std::optional<FileDigest> digest = digestOfFile(dir_ / relative)) {
        written_[genericUtf8FromPath(relative)] = *digest;
    }
}

void OutputFolder::writeRecord() const {
    const std::string name = kRunRecordName;
    std::string text;
    for (const auto& [relative, digest] : written_) {
        text += recordLine(relative, digest);
    }
    try {
        writeNewFile(temporary(name), dir_ / name, text);
    } catch (const WriteError&) {
        discard(name);
        throw;
    }
    // Not through commit, which would refuse to replace the earlier run's record and would list
    // the record in itself.
    renameIntoPlace(name);
}

}  // namespace korvel::veskar::sim
