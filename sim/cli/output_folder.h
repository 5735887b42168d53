// The output folder of a run: every file goes in under a temporary name and is renamed when
// complete, and a record of the files the simulator wrote there lets a later run replace them
// without touching anything else.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/new_file.h"

namespace korvel::veskar::sim {

// A file that could not be written; the text names the file and the system's reason.
class WriteError : public std::runtime_error {
  public:
    WriteError(const std::filesystem::path& file, const std::string& reason);
};

// Name of the record of written files, inside the output folder.
inline constexpr const char* kRunRecordName = ".veskar-sim-files";
// The folder under OUT/data where the study keeps its state files; the record lists them there.
inline constexpr const char* kRecordedStateFolder = "data/KorvelVeskar";

class OutputFolder {
  public:
    // Creates the folder when needed; throws WriteError when it cannot.
    explicit OutputFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    // Written by an earlier run of the simulator (listed in its record).
    bool writtenBefore(const std::filesystem::path& relative) const;
    // Entries of the record that name no file of ours: anything but a plain name in the folder
    // or in its state folder. They are never followed.
    const std::vector<std::string>& ignoredEntries() const { return ignored_; }
    // Removes the files of the earlier run that are still there, so that this run starts clean;
    // files inside keep (a data folder given to play on) stay, and so does anything reached
    // only through a link.
    void removeEarlierFiles(const std::filesystem::path& keep);

    // Where a file is written before it is complete.
    std::filesystem::path temporary(const std::string& relative) const;
    // Makes the temporary file of relative anew (never through a link); throws WriteError.
    NewFile create(const std::string& relative) const;
    // Writes a whole file through its temporary name and commits it; throws WriteError.
    void writeFile(const std::string& relative, std::string_view bytes);
    // Renames the complete temporary file into place and records it; throws WriteError.
    void commit(const std::string& relative);
    // Removes a temporary file of a write that failed.
    void discard(const std::string& relative) const;
    // Records a file written in place by someone else during the run (the state files).
    void record(const std::filesystem::path& relative);
    bool written(const std::string& relative) const { return written_.count(relative) != 0; }
    // This run's files so far, relative with "/".
    const std::set<std::string>& writtenFiles() const { return written_; }

    // Writes the record of this run's files; throws WriteError.
    void writeRecord() const;

  private:
    void renameIntoPlace(const std::string& relative) const;

    std::filesystem::path dir_;
    std::set<std::string> earlier_;
    std::set<std::string> written_;
    std::vector<std::string> ignored_;
};

// A folder itself, not a link to one (nor, on Windows, a junction or another reparse point).
bool isRealFolder(const std::filesystem::path& path);

}  // namespace korvel::veskar::sim
