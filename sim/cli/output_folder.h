// The output folder of a run: every file goes in under a temporary name and is renamed when
// complete, and a record of the files the simulator wrote there lets a later run replace them
// without touching anything else.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::veskar::sim {

// A file that could not be written; the text names the file and the system's reason.
class WriteError : public std::runtime_error {
  public:
    WriteError(const std::filesystem::path& file, const std::string& reason);
};

// The system's reason for the last failed file operation (errno), e.g. "No space left on device".
std::string lastSystemReason();

// Name of the record of written files, inside the output folder.
inline constexpr const char* kRunRecordName = ".veskar-sim-files";

class OutputFolder {
  public:
    // Creates the folder when needed; throws WriteError when it cannot.
    explicit OutputFolder(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }
    // Written by an earlier run of the simulator (listed in its record).
    bool writtenBefore(const std::filesystem::path& relative) const;
    // Removes the files of the earlier run that are still there, so that this run starts clean;
    // files inside keep (a data folder given to play on) stay.
    void removeEarlierFiles(const std::filesystem::path& keep);

    // Where a file is written before it is complete.
    std::filesystem::path temporary(const std::string& relative) const;
    // Renames the complete temporary file into place and records it; throws WriteError.
    void commit(const std::string& relative);
    // Removes a temporary file of a write that failed.
    void discard(const std::string& relative) const;
    // Records a file written in place by someone else during the run (the state files).
    void record(const std::filesystem::path& relative);
    bool written(const std::string& relative) const { return written_.count(relative) != 0; }

    // Writes the record of this run's files; throws WriteError.
    void writeRecord() const;

  private:
    std::filesystem::path dir_;
    std::set<std::string> earlier_;
    std::set<std::string> written_;
};

}  // namespace korvel::veskar::sim
