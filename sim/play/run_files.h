// The files a replay writes into its output folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "output/output_folder.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

// The value outputs of outputs.csv in column order (the breach lines, outputs 3 and 4, are read
// by their labels). The first three come before the lines, the others after.
inline constexpr std::array<Output, 9> kOutputColumnOutputs = {
    kOutputDailyLeft,  kOutputDrawdownLeft,  kOutputFloor,
    kOutputDailyLevel, kOutputDrawdownLevel, kOutputTargetState,
    kOutputTarget,     kOutputTradingDays,   kOutputBestDay};
// Their names, as the study registers them.
inline constexpr std::array<std::string_view, kOutputColumnOutputs.size()> kOutputColumns = [] {
    std::array<std::string_view, kOutputColumnOutputs.size()> names{};
    for (size_t i = 0; i < names.size(); ++i) {
        names[i] = kOutputLooks[kOutputColumnOutputs[i]].name;
    }
    return names;
}();
// Where each of them is in NewestOutputs.
enum OutputColumn : size_t {
    kColumnDailyLeft = 0,
    kColumnDrawdownLeft = 1,
    kColumnFloor = 2,
    kColumnDailyLevel = 3,
    kColumnDrawdownLevel = 4,
    kColumnTargetState = 5,
    kColumnTarget = 6,
    kColumnTradingDays = 7,
    kColumnBestDay = 8,
};

// The values of kOutputColumns the study wrote for the chart's newest bar, in column order;
// empty where it wrote none.
using NewestOutputs = std::array<std::optional<double>, kOutputColumns.size()>;
inline NewestOutputs newestOutputs(const Chart& chart) {
    NewestOutputs values;
    if (chart.barCount <= 0) {
        return values;
    }
    const auto bar = static_cast<size_t>(chart.barCount - 1);
    for (size_t column = 0; column < kOutputColumns.size(); ++column) {
        for (int32_t o = 0; o < chart.outputCount(); ++o) {
            const OutputSlot& slot = chart.output(o);
            if (slot.defined && slot.name == kOutputColumns[column]) {
                if (bar < slot.written.size() && slot.written[bar]) {
                    values[column] = slot.values[bar];
                }
                break;  // the output registered under that name
            }
        }
    }
    return values;
}

// One row of outputs.csv: a normal call of one chart.
struct OutputRow {
    int32_t chart = 0;
    HostDateTime time = 0;
    NewestOutputs outputs;
    std::optional<double> dailyLine;
    std::optional<double> floorLine;
};

inline constexpr const char* kOutputsHeader =
    "chart,time,dailyLeft,drawdownLeft,drawdownFloor,dailyLimitLine,floorLine,dailyLevel,"
    "drawdownLevel,targetState,target,tradingDays,bestDay";

// One row of events.csv: a Message Log line or an alert, at the host time and at the wall-clock
// time of the chart's session zone (input 12).
struct EventRow {
    HostDateTime time = 0;
    HostDateTime localTime = 0;
    int32_t chart = 0;
    bool alert = false;
    int32_t sound = 0;
    std::string text;
};

inline constexpr const char* kEventsHeader = "time_utc,time_local,chart,kind,sound,text";

// messages.log, alerts.log, outputs.csv and events.csv, written as the replay goes under temporary
// names. The bytes are the same on every platform. A failed write throws WriteError.
class RunFiles {
  public:
    // Throws WriteError when a file cannot be created.
    explicit RunFiles(OutputFolder& folder);
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    void message(const std::string& text);
    void alert(int32_t sound, const std::string& text);
    void row(const OutputRow& row);
    void event(const EventRow& event);
    // Flushes the four files and renames them into place; throws WriteError. Files not
    // closed are removed with their temporary names.
    void close();

  private:
    struct File {
        std::string name;
        NewFile stream;
    };
    OutputFolder& folder_;
    File messages_;
    File alerts_;
    File outputs_;
    File events_;
    bool closed_ = false;
};

// Writes draw.log through a temporary name; throws WriteError.
void writeDrawLog(OutputFolder& folder, const std::string& name, const std::vector<DrawOp>& ops);

// The chart area with its painted panel, through a temporary name; false when this build
// renders no pictures, WriteError when the picture cannot be made or written.
bool writePanelPicture(OutputFolder& folder, const std::string& name, const Chart& chart,
                       const std::vector<DrawOp>& ops);

}  // namespace korvel::veskar::sim
