// The output folder of a run: every file goes in under a temporary name and is renamed when
// complete, and a record of the files the simulator wrote there lets a later run replace them
// without touching anything else.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/new_file.h"
#include "output/write_error.h"

namespace korvel::veskar::sim {

// Name of the record of written files, inside the output folder: a line per file, its name
// relative to the folder, its size and its hash (FileDigest, 16 hexadecimal digits), separated
// by tabs.
inline constexpr const char* kRunRecordName = ".veskar-sim-files";

// A line of an earlier record that is not followed, and why.
struct RecordLineLeft {
    enum class Reason {
        NotOurs,   // names no file the simulator writes in this folder
        NoDigest,  // a name without its size and hash (as earlier versions wrote the record)
        Changed,   // the file's size or hash differs from the record's
    };
    std::string name;  // the line, or the name on it
    Reason reason = Reason::NotOurs;
};
// The folder under OUT/data where the study keeps its state files; the record lists them there.
inline constexpr const char* kRecordedStateFolder = "data/KorvelVeskar";

class OutputFolder {
  public:
    // Creates the folder when needed; throws WriteError when it cannot.
    explicit OutputFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    // Written by an earlier run of the simulator and still as it left it: listed in its record
    // with the size and hash the file has.
    bool writtenBefore(const std::filesystem::path& relative) const;
    // The lines of the record that are not followed: a name of no file of ours (anything but
    // the simulator's own names, those kOutputFiles lists), one without its size and hash, or
    // a file that is no longer as the earlier run left it. Their files are left as they are.
    const std::vector<RecordLineLeft>& linesLeft() const { return left_; }
    // The reason a listed file is left as it is; nothing when it is not among linesLeft().
    std::optional<RecordLineLeft::Reason> leftBecause(const std::string& relative) const;
    // Removes the files of the earlier run that are still there as it left them, so that this
    // run starts clean; files inside keep (a data folder given to play on) stay, and so does
    // anything reached only through a link.
    void removeEarlierFiles(const std::filesystem::path& keep);

    // Where a file is written before it is complete.
    std::filesystem::path temporary(const std::string& relative) const;
    // Makes the temporary file of relative anew (never through a link); throws WriteError.
    NewFile create(const std::string& relative) const;
    // Writes a whole file through its temporary name and commits it; throws WriteError.
    void writeFile(const std::string& relative, std::string_view bytes);
    // Renames the complete temporary file of these bytes into place and records it; throws
    // WriteError.
    void commit(const std::string& relative, const FileDigest& digest);
    // Removes a temporary file of a write that failed.
    void discard(const std::string& relative) const;
    // Records a file written in place by someone else during the run (the state files).
    void record(const std::filesystem::path& relative);
    bool written(const std::string& relative) const { return written_.count(relative) != 0; }
    // This run's files so far, relative with "/", with their digests.
    const std::map<std::string, FileDigest>& writtenFiles() const { return written_; }

    // Writes the record of this run's files; throws WriteError.
    void writeRecord() const;

  private:
    void renameIntoPlace(const std::string& relative) const;

    void readRecord();

    std::filesystem::path dir_;
    std::set<std::string> earlier_;
    std::map<std::string, FileDigest> written_;
    std::vector<RecordLineLeft> left_;
};

// A folder itself, not a link to one (nor, on Windows, a junction or another reparse point).
bool isRealFolder(const std::filesystem::path& path);

}  // namespace korvel::veskar::sim
