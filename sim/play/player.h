// Plays a scenario call by call through the host, writing the run files as it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "play/run_files.h"
#include "scenario/scenario.h"

namespace korvel::veskar::sim {

// When the called charts are painted: after every call; as a chart repaints, at most once per
// kChartPaintMicros of host time (and at the end); or once at the end.
enum class PaintMode { Each, Chart, Last };
inline constexpr int64_t kChartPaintMicros = 250'000;

struct PlayOptions {
    PaintMode paint = PaintMode::Chart;
    bool frames = false;    // a numbered picture per call that published a new panel
    bool quiet = false;     // no log lines on standard output
    bool progress = false;  // progress line on standard error
    // Runs after each step's calls, once per called chart (a trades run reads the day figures).
    std::function<void(Chart&)> afterCalls;
};

// File name of the n-th frame (from 1), painted for a chart at a host time.
std::string frameName(int32_t number, int32_t chart, HostDateTime time);

// The Message Log lines of a save that failed: the file, then why (a study of 1.0.0 writes the
// first only).
inline constexpr std::string_view kCouldNotWriteLine = " | could not write ";
inline constexpr std::string_view kNotSavedLine = " | stored values not saved: ";

// What the summary shows of one chart, taken before its last call.
struct ChartSummary {
    int32_t chart = 0;
    std::string account;
    std::optional<OutputRow> lastOutputs;       // the last row that wrote outputs
    std::vector<std::string> panelLines;        // texts of the last paint, row by row
    bool targetsOn = false;                     // by the chart's inputs
    std::optional<HostDateTime> targetReached;  // the first call whose targets output reached
    SessionReset session;                       // input 12: the zone the summary's times are in
};

class Player {
  public:
    Player(Host& host, const Scenario& scenario, PlayOptions options, OutputFolder& folder,
           RunFiles& files);

    // Applies the scenario's charts, accounts and inputs to the registered charts.
    void setUp();
    // Plays every step; false and an error text when the host fails (a restart that cannot
    // load the library again). A file that cannot be written throws WriteError.
    bool play(std::string& error);
    // Final paint, pictures and draw log, then the last call of every instance.
    void finish();
    // Takes the progress line off the terminal, e.g. before an error line.
    void clearProgress();

    const std::vector<ChartSummary>& summaries() const { return summaries_; }
    // Each failed save of a state file the study reported: chart, time, file and reason.
    const std::vector<std::string>& saveWarnings() const { return saveWarnings_; }
    bool pictureSkipped() const { return pictureSkipped_; }
    int32_t framesWritten() const { return frameCount_; }

  private:
    void applyChartPatch(Chart& chart, const ChartPatch& patch);
    // The session reset of the chart's inputs as they now are, read once per change of them.
    void noteSession(const Chart& chart);
    const SessionReset& sessionOf(int32_t chart);
    void applyAccounts(const std::vector<std::pair<std::string, AccountPatch>>& accounts);
    void playCalls(const Step& step);
    bool playTable(const Step& table, std::string& error);
    void callChart(Chart& chart);
    // keepOps false: a paint between others that no file shows (see Host::paint).
    void paintChart(Chart& chart, bool keepOps = true);
    void drain();
    EventRow eventOf(HostDateTime time, int32_t chart, bool alert, int32_t sound,
                     const std::string& text);
    void showProgress(bool force);
    void noteFailedSave(const LogEntry& entry);

    Host& host_;
    const Scenario& scenario_;
    PlayOptions options_;
    OutputFolder& folder_;
    RunFiles& files_;
    size_t loggedMessages_ = 0;
    size_t loggedAlerts_ = 0;
    int32_t lastPainted_ = -1;
    std::vector<std::vector<DrawOp>> previousOps_;
    std::vector<std::optional<OutputRow>> lastOutputs_;
    std::vector<std::optional<HostDateTime>> lastPaint_;  // by chart
    std::vector<std::optional<HostDateTime>> targetReached_;
    int32_t frameCount_ = 0;
    bool pictureSkipped_ = false;
    int64_t callsDone_ = 0;
    int64_t callsTotal_ = 0;
    size_t stepIndex_ = 0;
    bool progressShown_ = false;
    std::vector<ChartSummary> summaries_;
    std::vector<std::optional<SessionReset>> sessions_;  // by chart
    std::vector<std::string> saveWarnings_;
    std::vector<std::optional<size_t>> unexplainedSave_;  // by chart: a warning awaiting its reason
    std::vector<Chart*> called_;
};

}  // namespace korvel::veskar::sim
