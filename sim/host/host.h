// The project's one implementation of the charting host: it loads a study library by its
// three exports and drives study instances (one per chart) through the StudyInterface seam.
// Tests, the command-line simulator and the Wine runs all use it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "civil_time.h"
#include "study_interface.h"

namespace korvel::veskar::sim {

// A study library loaded at run time (dlopen / LoadLibrary).
class StudyLibrary {
  public:
    // Null and an error text when the file cannot be loaded or lacks an export.
    static std::unique_ptr<StudyLibrary> load(const std::string& path, std::string& error);
    // A study linked into the running program; nothing to load or unload.
    static std::unique_ptr<StudyLibrary> fromFunctions(StudyNameFunction name,
                                                       StudyVersionFunction version,
                                                       StudyFunction study);
    ~StudyLibrary();
    StudyLibrary(const StudyLibrary&) = delete;
    StudyLibrary& operator=(const StudyLibrary&) = delete;

    std::string displayName() const;
    int32_t version() const;
    void call(StudyInterface& sc) const;

  private:
    StudyLibrary() = default;
    void* handle_ = nullptr;
    StudyNameFunction name_ = nullptr;
    StudyVersionFunction version_ = nullptr;
    StudyFunction study_ = nullptr;
};

struct AccountInfo {
    double cashBalance = 0;
    double openProfitLoss = 0;
    bool simulated = false;
    std::optional<std::string> label;
};

// One registered input with its definition and current value.
struct InputSlot {
    bool defined = false;
    std::string label;
    int32_t kind = 0;
    std::string listItems;
    bool hasLimits = false;
    double minimum = 0;
    double maximum = 0;
    InputValue defaults{};
    std::optional<std::string> defaultText;
    InputValue value{};
    std::optional<std::string> text;  // value of a text input; nullopt: holds no text
};

struct OutputSlot {
    bool defined = false;
    std::string name;
    int32_t drawStyle = 0;
    int32_t setting = 0;
    OutputStyle style{};
    std::vector<double> values;
    std::vector<bool> written;  // per bar: written since the host last cleared the marks
};

struct LogEntry {
    int32_t chart = 0;
    HostDateTime time = 0;
    std::string text;
};

struct AlertEntry {
    int32_t chart = 0;
    HostDateTime time = 0;
    int32_t sound = 0;
    std::string text;
};

struct Drawing {
    DrawingRequest request{};  // label points into `label` below
    std::string label;
};

// One recorded drawing operation of a paint.
struct DrawOp {
    std::string name;              // operation name, e.g. "fillRectangle"
    std::vector<int64_t> ints;     // integer arguments in call order
    std::string text;              // text argument or font face
    std::string font;              // font face of a measurement
    std::string describe() const;  // one line for draw.log
};

// Measures a text in a font: width and height in pixels.
using TextMeasurer =
    std::function<TextExtent(const std::string& text, const FontDescription& font)>;

// The measurer in use, with the extents it gave per text and font: a panel painted again with
// the same texts measures nothing new. Assigning another measurer forgets them; an empty one
// measures with fixed metrics.
class TextMeasuring {
  public:
    TextMeasuring() = default;
    TextMeasuring(TextMeasurer measurer) : measurer_(std::move(measurer)) {}
    TextMeasuring& operator=(TextMeasurer measurer);

    TextExtent operator()(std::string_view text, const FontDescription& font);
    // A paint starts: its measurements are compared first with the last paint's, in order.
    void startPaint() { next_ = 0; }
    // Texts handed to the measurer itself, cached ones not counted.
    int64_t measuredCount() const { return measuredCount_; }

  private:
    struct Measured {
        std::string face;
        int32_t numbers[4] = {};  // size, weight, italic, underline
        std::string text;
        TextExtent extent{};
    };
    TextExtent lookUp(std::string_view text, const FontDescription& font);
    static void remember(Measured& measured, std::string_view text, const FontDescription& font);

    TextMeasurer measurer_;
    std::unordered_map<std::string, TextExtent> extents_;
    std::string key_;  // reused, so a cached text costs no allocation
    std::vector<Measured> lastPaint_;
    size_t next_ = 0;
    int64_t measuredCount_ = 0;
};

class Host;

// One chart carrying one study instance.
class Chart {
  public:
    Chart(Host& host, int32_t index);
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    int32_t index() const { return index_; }
    StudyInterface& sc() { return sc_; }

    // Chart settings; take effect at the next call.
    std::optional<std::string> tradeAccount;
    bool tradingSimulated = false;
    double priceIncrement = 0.25;
    double incrementValue = 12.5;
    int32_t areaLeft = 0, areaTop = 0, areaRight = 800, areaBottom = 600;
    int32_t barCount = 1;
    double price = 100.0;
    std::optional<ChartPosition> position = ChartPosition{0, 0, 0, 0};
    // How far this chart's clock is from the host's: a copy of the application on a machine
    // whose clock is off.
    HostDateTime clockOffset = 0;

    // Inputs, by number.
    InputSlot& input(int32_t index);
    const InputSlot& input(int32_t index) const;
    int32_t inputCount() const { return static_cast<int32_t>(inputs_.size()); }
    // Input number of an exact label, or -1.
    int32_t inputByLabel(const std::string& label) const;
    void setInputInt(int32_t index, int32_t value);
    void setInputDouble(int32_t index, double value);
    void setInputFloat(int32_t index, float value);
    void setInputColour(int32_t index, uint32_t colour);
    void setInputText(int32_t index, std::optional<std::string> text);
    void setInputTime(int32_t index, double fractionOfDay, int32_t zone);

    // Outputs.
    OutputSlot& output(int32_t index);
    const OutputSlot& output(int32_t index) const;
    int32_t outputCount() const { return static_cast<int32_t>(outputs_.size()); }

    // Persistent values.
    int32_t persistentInt(int32_t key) const;
    void* persistentPointer(int32_t key) const;
    void setPersistentInt(int32_t key, int32_t value) { ints_[key] = value; }
    void setPersistentPointer(int32_t key, void* pointer) { pointers_[key] = pointer; }
    void clearPersistent();

    // Drawings by line number.
    const std::map<int32_t, Drawing>& drawings() const { return drawings_; }
    // Makes the next n addOrUpdateDrawing calls fail (return 0).
    void refuseDrawings(int32_t n) { refuseDrawings_ = n; }

    // Registration values as the study set them.
    std::string studyName, studyDescription;
    int32_t registeredGraphRegion = -1;

    // Operations of the latest paint, in order.
    const std::vector<DrawOp>& paintOps() const { return paintOps_; }

  private:
    friend class Host;
    friend struct HostCallbacks;
    Host& host_;
    int32_t index_;
    StudyInterface sc_{};
    std::vector<InputSlot> inputs_;
    std::vector<OutputSlot> outputs_;
    std::map<int32_t, int32_t> ints_;
    std::map<int32_t, void*> pointers_;
    std::map<int32_t, Drawing> drawings_;
    int32_t nextLineNumber_ = 1;
    int32_t refuseDrawings_ = 0;
    std::vector<DrawOp> paintOps_;
    size_t paintCount_ = 0;  // operations of the paint in progress
    std::vector<double> barPrices_;
    std::string accountText_;
    std::string labelText_;
    bool inPaint_ = false;
    bool keepOps_ = true;  // the paint in progress keeps its operations
};

class Host {
  public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The study library; false and an error text when it cannot be loaded.
    bool loadLibrary(const std::string& path, std::string& error);
    void unloadLibrary();
    // Uses a library made elsewhere, e.g. StudyLibrary::fromFunctions; a restart keeps it.
    void setLibrary(std::unique_ptr<StudyLibrary> library);
    const StudyLibrary* library() const { return library_.get(); }

    // Shared by every chart.
    std::string dataFolder;                    // returned by dataFolderPath
    bool dataFolderAbsent = false;             // dataFolderPath returns NULL
    HostDateTime now = 0;                      // the host's current date-time, UTC
    std::optional<HostDateTime> alternateNow;  // used when set (useAlternateDateTime)
    std::map<std::string, AccountInfo> accounts;
    bool recording = true;   // keep log, alerts and paint operations
    TextMeasuring measurer;  // text measurement of the paint

    // Adds a chart and makes the registration call for it.
    Chart& addChart();
    Chart& chart(int32_t index) { return *charts_.at(static_cast<size_t>(index)); }
    int32_t chartCount() const { return static_cast<int32_t>(charts_.size()); }

    void registerStudy(Chart& chart);  // registration call
    void call(Chart& chart);           // normal call
    void lastCall(Chart& chart);       // final call
    // Calls the drawing callback the study left, recording every drawing operation. A paint that
    // nobody will look at (keepOps false) measures its texts all the same but records nothing:
    // the chart's operations stay those of the last paint that kept them.
    void paint(Chart& chart, bool keepOps = true);
    // Last call of every chart, library unloaded and loaded again, persistent values gone.
    bool restart(std::string& error);

    const std::vector<LogEntry>& messageLog() const { return log_; }
    const std::vector<AlertEntry>& alerts() const { return alerts_; }
    void clearRecords();
    // Message Log texts of one chart, in order.
    std::vector<std::string> messagesOf(int32_t chart) const;

  private:
    friend struct HostCallbacks;
    void prepare(Chart& chart);
    std::unique_ptr<StudyLibrary> library_;
    std::string libraryPath_;
    std::vector<std::unique_ptr<Chart>> charts_;
    std::vector<LogEntry> log_;
    std::vector<AlertEntry> alerts_;
};

// Converts a UTC date-time into the local time of a zone rule text; an empty rule returns it
// unchanged.
HostDateTime convertToTimeZone(HostDateTime utc, const std::string& zoneRule);

// The measurer used when nothing else is set: the fonts pictures are drawn with (Pango, or GDI
// on Windows), else fixed metrics.
TextMeasurer defaultTextMeasurer();
// Fixed metrics: width = 0.6 x size per character, height = 4/3 x size (pixels at 96 dpi).
TextExtent fixedTextExtent(const std::string& text, const FontDescription& font);

// Whether this build draws pictures at all; renderPaintToPng always fails where it does not.
bool picturesAvailable();
// The widest and tallest picture drawn: a 32-bit picture of this size takes 400 MB.
inline constexpr int32_t kLargestPictureSide = 10000;
// Renders a recorded paint into the bytes of a PNG of width x height; false when it cannot (a
// build that cannot draw, no area, a picture too large), with the reason in error when given.
bool encodePaintAsPng(const std::vector<DrawOp>& ops, int32_t width, int32_t height,
                      uint32_t backgroundColour, std::string& png, std::string* error = nullptr);
// The same PNG written at a UTF-8 path; false also when the write fails.
bool renderPaintToPng(const std::vector<DrawOp>& ops, int32_t width, int32_t height,
                      uint32_t backgroundColour, const std::string& path,
                      std::string* error = nullptr);

// Host date-time texts.
// "2024-01-02T15:04:05Z" and back, with up to six digits of a second ("...05.250Z"); false on a
// malformed text.
bool parseIsoDateTime(const std::string& text, HostDateTime& out);
std::string formatIsoDateTime(HostDateTime dateTime);

}  // namespace korvel::veskar::sim
