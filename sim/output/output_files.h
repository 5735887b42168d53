// The files a run leaves in its output folder, in the order the files line names them: who
// writes each and whether the native and the Windows build must leave the same bytes. The
// writers take their names from here, the guard against replacing someone else's file and the
// files line go through the list, and `veskar-sim files` prints it for the build comparison.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::veskar::sim {

struct OutputFile {
    // Relative to the output folder, with "/"; a "*" stands for the part that varies between
    // the files of a numbered entry.
    std::string_view name;
    std::string_view writer;
    // The same bytes from the native and the Windows build.
    bool compared = false;
    // For a numbered entry: what the files line counts them as; empty when it does not.
    std::string_view counted;
};

inline constexpr OutputFile kMessagesLog{"messages.log", "the study's Message Log lines", true, ""};
inline constexpr OutputFile kAlertsLog{"alerts.log", "the study's alerts: sound, tab, text", true,
                                       ""};
inline constexpr OutputFile kOutputsCsv{
    "outputs.csv", "the outputs and breach line prices after each call", true, ""};
inline constexpr OutputFile kEventsCsv{
    "events.csv", "the Message Log lines and alerts in order, with UTC and session times", true,
    ""};
inline constexpr OutputFile kDaysCsv{"days.csv", "the figures of each trade day (trades scenarios)",
                                     true, ""};
inline constexpr OutputFile kWarningsTxt{
    "warnings.txt",
    "what a trades run found doubtful in its tables, and every state file save that failed", true,
    ""};
inline constexpr OutputFile kPanelPicture{"panel.png", "the last painted panel on the chart", false,
                                          ""};
inline constexpr OutputFile kPanelBreachPicture{
    "panel-breach.png", "the panel as painted at the first BREACHED (trades scenarios)", false, ""};
inline constexpr OutputFile kDrawLog{"draw.log", "the drawing operations of the last paint", false,
                                     ""};
inline constexpr OutputFile kDayPictures{
    "day-*.png",
    "a picture of each trade day, day-<date>.png, with several accounts day-<account>-<date>.png "
    "(trades scenarios)",
    false, "day pictures"};
inline constexpr OutputFile kFrames{"frame-*.png", "a picture of each new panel (--frames)", false,
                                    "frames"};
// Written by the study itself into OUT/data, the data folder of a run without --data.
inline constexpr OutputFile kStateFiles{
    "data/KorvelVeskar/*.state", "the study's stored values, one file per account", true, ""};

inline constexpr std::array kOutputFiles{
    kMessagesLog,  kAlertsLog,          kOutputsCsv, kEventsCsv,   kDaysCsv, kWarningsTxt,
    kPanelPicture, kPanelBreachPicture, kDrawLog,    kDayPictures, kFrames,  kStateFiles};

// The file name of a numbered entry: its name with the varying part filled in.
std::string numberedName(const OutputFile& file, std::string_view part);
// The parts of file names that stand for these accounts, in their order: a name's letters,
// digits, "-" and "_", every other byte "_", at most 80 bytes. A name that lost anything, or
// whose part another's equals in any letter case (Windows tells no case apart in file names),
// gets "-" and 8 hexadecimal digits of its hash, so that no two accounts share a file.
std::vector<std::string> accountNameParts(const std::vector<std::string>& accounts);
// Whether a relative name may be one of the entry's files: the name itself, or for a numbered
// entry a name that starts and ends as the entry's do, with one plain name between.
bool mayBeOneOf(const OutputFile& file, std::string_view relative);
// Whether it may be one of any entry's files: a name the simulator writes.
bool isOutputFileName(std::string_view relative);
// The folder of the entry's files relative to the output folder, without the last "/"; empty
// for the output folder itself.
std::string_view folderOf(const OutputFile& file);
bool isNumbered(const OutputFile& file);

// One line per file: name, "compared" or "not compared", writer.
void printOutputFiles(std::ostream& out);

}  // namespace korvel::veskar::sim
