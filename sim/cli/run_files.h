// The files a replay writes into its output folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"

namespace korvel::veskar::sim {

// One row of outputs.csv: a normal call of one chart.
struct OutputRow {
    int32_t chart = 0;
    HostDateTime time = 0;
    std::optional<double> outputs[3];
    std::optional<double> dailyLine;
    std::optional<double> floorLine;
};

inline constexpr const char* kOutputsHeader =
    "chart,time,dailyLeft,drawdownLeft,drawdownFloor,dailyLimitLine,floorLine";

// messages.log, alerts.log and outputs.csv, written as the replay goes. Binary mode: the
// bytes are the same on every platform.
class RunFiles {
  public:
    // Throws std::runtime_error when a file cannot be created.
    explicit RunFiles(const std::filesystem::path& dir);
    void message(const std::string& text);
    void alert(int32_t sound, const std::string& text);
    void row(const OutputRow& row);
    // Flushes and reports a write failure as false.
    bool close();

  private:
    std::ofstream messages_;
    std::ofstream alerts_;
    std::ofstream outputs_;
};

// Removes what an earlier run left in dir (log files, frames, state files of the data folder),
// so that a replay always starts from an empty data folder.
void clearPreviousRun(const std::filesystem::path& dir, const std::filesystem::path& dataFolder);

bool writeDrawLog(const std::filesystem::path& path, const std::vector<DrawOp>& ops);

// The chart area with its painted panel; false when this build cannot render pictures.
bool writePanelPicture(const std::filesystem::path& path, const Chart& chart,
                       const std::vector<DrawOp>& ops);

}  // namespace korvel::veskar::sim
