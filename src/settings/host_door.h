// The study's one door to the host record: every function member of StudyInterface is called
// here and nowhere else. The members the seam lets a host leave NULL (getInput, setInputInt,
// dataFolderPath) are checked here, as are the references persistentInt and persistentPointer
// hand back; every other member is called as it is.
//
// The rest of the study holds a HostDoor, not the record: it reads the record's values through
// record(), a const reference, through which no function member can be called (each takes the
// record as non-const).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "format/log_line.h"
#include "interface/study_interface.h"
#include "interface/vocabulary.h"

namespace korvel::veskar {

// What a registration call writes into the record besides its inputs and outputs.
struct StudyDescription {
    const char* name = nullptr;  // copied by the host
    const char* description = nullptr;
    int32_t graphRegion = 0;
    int32_t autoLoop = 0;
    int32_t freeDll = 0;
    int32_t drawZeros = 0;
    int32_t scaleMode = 0;
    int32_t valueFormat = 0;
    int16_t displayMode = 0;
};

class HostDoor {
  public:
    // Implicit: a function of the study is handed the host's record as a door.
    HostDoor(StudyInterface& sc) : sc_(sc) {}  // NOLINT(google-explicit-constructor)

    // The host's record of this instance, valid during the call, for reading its values.
    const StudyInterface& record() const { return sc_; }

    // --- registration and the call's set-up
    void describe(const StudyDescription& d) const {
        sc_.studyName = d.name;
        sc_.studyDescription = d.description;
        sc_.graphRegion = d.graphRegion;
        sc_.autoLoop = d.autoLoop;
        sc_.freeDll = d.freeDll;
        sc_.drawZeros = d.drawZeros;
        sc_.scaleMode = d.scaleMode;
        sc_.valueFormat = d.valueFormat;
        sc_.displayMode = d.displayMode;
    }
    void define(Input index, const InputDefinition& definition) const {
        sc_.defineInput(&sc_, index, &definition);
    }
    void define(Output index, const OutputDefinition& definition) const {
        sc_.defineOutput(&sc_, index, &definition);
    }
    void setDrawingCallback(DrawingCallback callback) const { sc_.drawingCallback = callback; }

    // --- inputs
    // Kind 0 and zero values when the host has no getInput or does not know the input.
    InputValue input(Input index) const {
        InputValue value{};
        if (sc_.getInput != nullptr) {
            sc_.getInput(&sc_, index, &value);
        }
        return value;
    }
    // The text of a text input; nullptr for another kind or an input that holds no text.
    const char* inputText(Input index) const {
        const InputValue value = input(index);
        const bool text = value.kind >= kInputKindText && value.kind <= kInputKindTextAlt2;
        return text ? value.text : nullptr;
    }
    int32_t inputInt(Input index) const { return input(index).intValue; }
    bool inputYes(Input index) const { return input(index).intValue != 0; }
    // Sets a yes/no input back to No; a host that lets the study write no input keeps it.
    void turnOff(Input index) const {
        if (sc_.setInputInt != nullptr) {
            sc_.setInputInt(&sc_, index, 0);
        }
    }

    // --- outputs and chart drawings
    // The output's values, one per bar; nullptr for an output the host does not know.
    double* outputValues(Output index) const { return sc_.outputValues(&sc_, index); }
    OutputStyle outputStyle(Output index) const {
        OutputStyle style{};
        sc_.getOutputStyle(&sc_, index, &style);
        return style;
    }
    // True when the host took it; it writes the drawing's number back into the request.
    bool addOrUpdateDrawing(DrawingRequest& request) const {
        return sc_.addOrUpdateDrawing(&sc_, &request) > 0;
    }
    void deleteDrawing(int32_t lineNumber) const {
        sc_.deleteDrawing(&sc_, sc_.chartNumber, 0, lineNumber);
    }

    // --- persistent values of the instance; 0 and nullptr until set
    int32_t persistentInt(int32_t key) const {
        const int32_t* value = sc_.persistentInt(&sc_, key);
        return value != nullptr ? *value : 0;
    }
    void setPersistentInt(int32_t key, int32_t value) const {
        sc_.setPersistentInt(&sc_, key, value);
    }
    void* persistentPointer(int32_t key) const {
        void* const* pointer = sc_.persistentPointer(&sc_, key);
        return pointer != nullptr ? *pointer : nullptr;
    }
    void setPersistentPointer(int32_t key, void* pointer) const {
        sc_.setPersistentPointer(&sc_, key, pointer);
    }

    // --- the trade account, the chart's position and the clock
    bool tradeAccount(const char* accountName, TradeAccountData& data) const {
        return sc_.getTradeAccountData(&sc_, &data, accountName) != 0;
    }
    bool chartPosition(ChartPosition& position) const {
        return sc_.getChartPosition(&sc_, &position) != 0;
    }
    // A date-time of the host's zone in the zone of a rule text.
    HostDateTime inZone(HostDateTime moment, const char* zoneRule) const {
        HostDateTime converted = moment;
        sc_.convertToTimeZone(&sc_, &converted, moment, zoneRule);
        return converted;
    }

    // --- files: "" when the host names no data folder
    const char* dataFolder() const {
        const char* folder = sc_.dataFolderPath != nullptr ? sc_.dataFolderPath(&sc_) : nullptr;
        return folder != nullptr ? folder : "";
    }

    // --- messages: every line and alert text goes to the host as one line
    // (withControlBytesEscaped)
    void log(const char* line) const { sendLine(line); }
    void log(const std::string& line) const { sendLine(line); }
    void alert(int32_t sound, const std::string& text) const {
        if (holdsControlByte(text)) {
            sc_.raiseAlert(&sc_, sound, withControlBytesEscaped(text).c_str(), 0);
        } else {
            sc_.raiseAlert(&sc_, sound, text.c_str(), 0);
        }
    }
    // A sink that writes into this instance's Message Log; valid while the record is.
    LogSink logSink() const { return LogSink{&writeLogLine, &sc_}; }

    // --- painting, inside the drawing callback
    void fillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom,
                       HostColour colour) const {
        sc_.fillRectangle(&sc_, left, top, right, bottom, colour);
    }
    void selectPen(const PenDescription& pen) const { sc_.selectPen(&sc_, &pen); }
    void drawEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const FillDescription& fill) const {
        sc_.drawEllipse(&sc_, left, top, right, bottom, &fill);
    }
    void restorePenAndBrush() const { sc_.restorePenAndBrush(&sc_); }
    void selectFont(const FontDescription& font) const { sc_.selectFont(&sc_, &font); }
    void setTextColour(HostColour colour) const { sc_.setTextColour(&sc_, colour); }
    void setBackgroundMode(int32_t mode) const { sc_.setBackgroundMode(&sc_, mode); }
    void setTextAlignment(uint32_t flags) const { sc_.setTextAlignment(&sc_, flags); }
    void drawTextAt(const char* text, int32_t x, int32_t y) const {
        sc_.drawTextAt(&sc_, text, x, y);
    }
    TextExtent measureTextExtent(const char* text, const FontDescription& font) const {
        TextExtent extent{0, 0};
        sc_.measureTextExtent(&sc_, text, &font, &extent);
        return extent;
    }
    // The four calls that end a paint, in their order.
    void endPaint() const {
        sc_.endPaintA(&sc_);
        sc_.endPaintB(&sc_);
        sc_.endPaintC(&sc_);
        sc_.endPaintD(&sc_);
    }

  private:
    // `line` ends with a NUL byte after its last byte, as both callers' texts do.
    void sendLine(std::string_view line) const {
        if (holdsControlByte(line)) {
            sc_.addMessageLogLine(&sc_, withControlBytesEscaped(line).c_str(), 0);
        } else {
            sc_.addMessageLogLine(&sc_, line.data(), 0);
        }
    }
    static void writeLogLine(void* context, const std::string& line) {
        HostDoor{*static_cast<StudyInterface*>(context)}.log(line);
    }

    StudyInterface& sc_;
};

}  // namespace korvel::veskar
