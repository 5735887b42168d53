// The operations a study calls on its StudyInterface record.
#include "host_callbacks.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "time_zone.h"

namespace korvel::veskar::sim {

// A set of static functions whose signatures fit the function pointers of StudyInterface. It holds
// no state: everything lives in the Chart found through hostContext, or in the Host that chart
// refers to. Bad indexes and null records are answered with 0, null, a default value or no action,
// so a study can ask for something undefined and carry on.
struct HostCallbacks {
    // The cast is unchecked, so hostContext must point to a live Chart before any operation is
    // called.
    static Chart& chartOf(StudyInterface* sc) { return *static_cast<Chart*>(sc->hostContext); }
    static std::string textOf(const char* text) { return text != nullptr ? text : ""; }

    // Null for a negative index, for one past the end, and for a slot that exists but was never
    // defined. With inputs 0 and 2 defined in a list of three, index 1 gives null just as index 3
    // does.
    static InputSlot* inputSlot(Chart& chart, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= chart.inputs_.size()) {
            return nullptr;
        }
        InputSlot& slot = chart.inputs_[static_cast<size_t>(index)];
        return slot.defined ? &slot : nullptr;
    }

    // The same rule for outputs: an index in range still gives null until defineOutput has marked
    // its slot.
    static OutputSlot* outputSlot(Chart& chart, int32_t index) {
        if (index < 0 || static_cast<size_t>(index) >= chart.outputs_.size()) {
            return nullptr;
        }
        OutputSlot& slot = chart.outputs_[static_cast<size_t>(index)];
        return slot.defined ? &slot : nullptr;
    }

    static void defineInput(StudyInterface* sc, int32_t index, const InputDefinition* d) {
        if (d == nullptr || index < 0) {
            return;
        }
        InputSlot& slot = chartOf(sc).input(index);
        // Starts from an empty slot because defaultText is assigned below only when the definition
        // has a text. Without the reset, defining an input again with a null text would keep the
        // earlier one.
        slot = InputSlot{};
        slot.defined = true;
        slot.label = textOf(d->label);
        slot.kind = d->kind;
        slot.listItems = textOf(d->listItems);
        slot.hasLimits = d->hasLimits != 0;
        slot.minimum = d->minimum;
        slot.maximum = d->maximum;
        // The stored text pointer stays null. The text itself is held in the slot, and getInput
        // fills in the pointer when it hands out a value.
        slot.defaults = InputValue{d->kind,       d->intValue, d->colourValue, d->doubleValue,
                                   d->floatValue, d->timeZone, nullptr};
        // textOf is not used here, so that a null text and an empty one stay different: getInput
        // returns null for the first and a pointer to "" for the second.
        if (d->textValue != nullptr) {
            slot.defaultText = std::string(d->textValue);
        }
        // The current value starts at the default, so defining an input again also undoes an
        // earlier setInputInt.
        slot.value = slot.defaults;
        slot.text = slot.defaultText;
    }

    static void defineOutput(StudyInterface* sc, int32_t index, const OutputDefinition* d) {
        if (d == nullptr || index < 0) {
            return;
        }
        // Unlike defineInput, this does not reset the slot: fields not assigned here, the values
        // among them, survive a second definition.
        OutputSlot& slot = chartOf(sc).output(index);
        slot.defined = true;
        slot.name = textOf(d->name);
        slot.drawStyle = d->drawStyle;
        slot.setting = d->setting;
        slot.style = OutputStyle{d->colour, d->lineWidth};
    }

    // Returns 1 only for a defined input. Otherwise the value is overwritten with an empty one, so
    // the caller does not go on with what its record held before.
    static int32_t getInput(StudyInterface* sc, int32_t index, InputValue* value) {
        if (value == nullptr) {
            return 0;
        }
        InputSlot* slot = inputSlot(chartOf(sc), index);
        if (slot == nullptr) {
            *value = InputValue{};
            return 0;
        }
        *value = slot->value;
        value->kind = slot->kind;
        // The pointer borrows the slot's own string, so it lasts only until that text is changed
        // or the input is defined again.
        value->text = slot->text ? slot->text->c_str() : nullptr;
        return 1;
    }

    // Changes intValue alone and leaves the defaults as they were. The next getInput returns the
    // new number; an undefined index is ignored.
    static void setInputInt(StudyInterface* sc, int32_t index, int32_t value) {
        if (InputSlot* slot = inputSlot(chartOf(sc), index)) {
            slot->value.intValue = value;
        }
    }

    static void getOutputStyle(StudyInterface* sc, int32_t index, OutputStyle* style) {
        if (style == nullptr) {
            return;
        }
        OutputSlot* slot = outputSlot(chartOf(sc), index);
        *style = slot != nullptr ? slot->style : OutputStyle{};
    }

    // Hands out the slot's own storage, so what the caller writes is stored at once. The pointer
    // must be fetched again after that storage is resized.
    static double* outputValues(StudyInterface* sc, int32_t index) {
        OutputSlot* slot = outputSlot(chartOf(sc), index);
        return slot != nullptr ? slot->values.data() : nullptr;
    }

    // The lookup creates a missing key with the value 0, so the result is never null and a first
    // read gives 0. The caller may keep the address and write through it.
    static int32_t* persistentInt(StudyInterface* sc, int32_t key) {
        return &chartOf(sc).ints_[key];  // map nodes never move
    }

    static void setPersistentInt(StudyInterface* sc, int32_t key, int32_t value) {
        chartOf(sc).ints_[key] = value;
    }

    // As persistentInt, with null as the first value. Only the pointer is kept: none of these
    // operations frees what it points to.
    static void** persistentPointer(StudyInterface* sc, int32_t key) {
        return &chartOf(sc).pointers_[key];
    }

    static void setPersistentPointer(StudyInterface* sc, int32_t key, void* pointer) {
        chartOf(sc).pointers_[key] = pointer;
    }

    // The log belongs to the host, so lines from its charts stand in one list in the order of the
    // calls, each with its chart's index and the host's time. Nothing is kept unless the host is
    // recording.
    static void addMessageLogLine(StudyInterface* sc, const char* text, int32_t /*showLog*/) {
        Chart& chart = chartOf(sc);
        Host& host = chart.host_;
        if (host.recording) {
            host.log_.push_back(LogEntry{chart.index_, host.now, textOf(text)});
        }
    }

    // Follows the rules of addMessageLogLine but fills a list of its own, which also keeps the
    // sound number.
    static void raiseAlert(StudyInterface* sc, int32_t sound, const char* text,
                           int32_t /*showLog*/) {
        Chart& chart = chartOf(sc);
        Host& host = chart.host_;
        if (host.recording) {
            host.alerts_.push_back(AlertEntry{chart.index_, host.now, sound, textOf(text)});
        }
    }

    static int32_t getTradeAccountData(StudyInterface* sc, TradeAccountData* record,
                                       const char* accountName) {
        if (record == nullptr) {
            return 0;
        }
        *record = TradeAccountData{0, 0, 0, nullptr};
        // The record is already cleared at this point, so a null or unknown account name leaves
        // zeros and a null label along with the result 0.
        if (accountName == nullptr) {
            return 0;
        }
        Chart& chart = chartOf(sc);
        const auto& accounts = chart.host_.accounts;
        auto it = accounts.find(accountName);
        if (it == accounts.end()) {
            return 0;
        }
        const AccountInfo& info = it->second;
        record->cashBalance = info.cashBalance;
        record->openProfitLoss = info.openProfitLoss;
        record->isSimulated = info.simulated ? 1 : 0;
        // The label is copied into the chart so that the returned pointer does not depend on the
        // accounts table. There is one such buffer per chart: asking for a second labelled account
        // overwrites the first label, so a caller that needs both must copy. An account without a
        // label leaves the pointer null.
        if (info.label) {
            chart.labelText_ = *info.label;
            record->accountLabel = chart.labelText_.c_str();
        }
        return 1;
    }

    // The result tells a missing position from one whose fields are all zero: both can fill the
    // record with zeros, but only the second returns 1.
    static int32_t getChartPosition(StudyInterface* sc, ChartPosition* record) {
        if (record == nullptr) {
            return 0;
        }
        const Chart& chart = chartOf(sc);
        if (!chart.position) {
            *record = ChartPosition{0, 0, 0, 0};
            return 0;
        }
        *record = *chart.position;
        return 1;
    }

    // A null rule is passed on as an empty view, because a string_view must not be built from a
    // null pointer.
    static void convertTime(StudyInterface* /*sc*/, HostDateTime* result, HostDateTime dateTime,
                            const char* zoneRule) {
        if (result != nullptr) {
            *result =
                convertToLocalTime(dateTime, zoneRule != nullptr ? zoneRule : std::string_view());
        }
    }

    // A request for another chart is refused: a real host would place it elsewhere.
    static int32_t addOrUpdateDrawing(StudyInterface* sc, DrawingRequest* request) {
        if (request == nullptr) {
            return 0;
        }
        Chart& chart = chartOf(sc);
        // Counts down forced refusals: with 2 set, the next two calls return 0 and the third is
        // handled normally. This comes before the chart check, so a request for another chart uses
        // one up as well.
        if (chart.refuseDrawings_ > 0) {
            --chart.refuseDrawings_;
            return 0;
        }
        // Chart numbers start at 1 and index_ at 0, so the chart with index_ 0 accepts only chart
        // number 1.
        if (request->chartNumber != chart.index_ + 1) {
            return 0;
        }
        int32_t number = request->lineNumber;
        // Only the number of an existing drawing means an update. Zero, a negative number or an
        // unknown one takes the next free number: after drawing 5 is deleted, a request for 5
        // makes a new drawing under a new number.
        if (number <= 0 || chart.drawings_.find(number) == chart.drawings_.end()) {
            number = chart.nextLineNumber_++;
        }
        // Written back so the caller can pass the same number next time, and before the request is
        // copied, so the stored copy carries it too.
        request->lineNumber = number;
        Drawing& drawing = chart.drawings_[number];
        // Assigned in place: a drawing updated on every call keeps its text's storage.
        drawing.label.assign(request->label != nullptr ? request->label : "");
        // The copy brings along the caller's label pointer, which may not outlive the call. The
        // next line must therefore come after it and point the label at the drawing's own text.
        drawing.request = *request;
        drawing.request.label = drawing.label.c_str();
        return 1;
    }

    static int32_t deleteDrawing(StudyInterface* sc, int32_t chartNumber, int32_t /*reserved*/,
                                 int32_t lineNumber) {
        Chart& chart = chartOf(sc);
        if (chartNumber != chart.index_ + 1) {
            return 0;
        }
        // Deleting the same drawing twice returns 1 and then 0.
        return chart.drawings_.erase(lineNumber) > 0 ? 1 : 0;
    }

    // The pointer borrows the host's string and is good until dataFolder changes.
    static const char* dataFolderPath(StudyInterface* sc) {
        const Host& host = chartOf(sc).host_;
        return host.dataFolderAbsent ? nullptr : host.dataFolder.c_str();
    }

    // An operation is kept only inside a paint, on a chart that keeps operations, and while the
    // host is recording.
    static bool keepsOps(StudyInterface* sc) {
        const Chart& chart = chartOf(sc);
        return chart.inPaint_ && chart.keepOps_ && chart.host_.recording;
    }

    // Drawing operations are only honoured inside a paint. Each is written over the one the
    // previous paint left in its place, so painting the same panel again allocates nothing.
    static void record(StudyInterface* sc, std::string_view name,
                       std::initializer_list<int64_t> ints, std::string_view text = {},
                       std::string_view font = {}) {
        if (!keepsOps(sc)) {
            return;
        }
        Chart& chart = chartOf(sc);
        // paintCount_, not the vector's size, says how many operations belong to this paint. If
        // the last paint left 10 and this one has written 4, the next goes over element 4, and the
        // vector grows only once the count reaches 10. Elements from paintCount_ on are leftovers.
        if (chart.paintCount_ == chart.paintOps_.size()) {
            chart.paintOps_.emplace_back();
        }
        DrawOp& op = chart.paintOps_[chart.paintCount_++];
        // All four fields are assigned, even when empty, so nothing of the operation that stood
        // here before shows through.
        op.name.assign(name);
        op.ints.assign(ints);
        op.text.assign(text);
        op.font.assign(font);
    }

    static std::string_view viewOf(const char* text) {
        return text != nullptr ? std::string_view(text) : std::string_view();
    }

    // The order of the numbers is a contract with encodePaintAsPng, which reads the box from
    // places 0 to 3 and the colour from place 4.
    static void fillRectangle(StudyInterface* sc, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, HostColour colour) {
        record(sc, "fillRectangle", {left, top, right, bottom, colour});
    }

    // A null pen is recorded as three zeros.
    static void selectPen(StudyInterface* sc, const PenDescription* pen) {
        PenDescription p = pen != nullptr ? *pen : PenDescription{0, 0, 0};
        record(sc, "selectPen", {p.style, p.width, p.colourMode});
    }

    static void drawEllipse(StudyInterface* sc, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, const FillDescription* fill) {
        FillDescription f = fill != nullptr ? *fill : FillDescription{0, 0, 0};
        // The fill's colour has to stay at place 5, where the PNG replay looks for it.
        record(sc, "drawEllipse", {left, top, right, bottom, f.style, f.colour, f.hatch});
    }

    static void restorePenAndBrush(StudyInterface* sc) { record(sc, "restorePenAndBrush", {}); }

    static void selectFont(StudyInterface* sc, const FontDescription* font) {
        if (!keepsOps(sc)) {
            return;  // before the face's length is taken: most paints keep nothing
        }
        if (font == nullptr) {
            record(sc, "selectFont", {0, 0, 0, 0});
            return;
        }
        // The face travels in the operation's text, not in its font field, and the replay reads it
        // from there.
        record(sc, "selectFont", {font->size, font->weight, font->italic, font->underline},
               viewOf(font->face));
    }

    static void setTextColour(StudyInterface* sc, HostColour colour) {
        record(sc, "setTextColour", {colour});
    }

    static void setBackgroundMode(StudyInterface* sc, int32_t mode) {
        record(sc, "setBackgroundMode", {mode});
    }

    static void setTextAlignment(StudyInterface* sc, uint32_t flags) {
        record(sc, "setTextAlignment", {flags});
    }

    static void drawTextAt(StudyInterface* sc, const char* text, int32_t x, int32_t y) {
        // Tested before viewOf, which must walk the whole text to find its length.
        if (!keepsOps(sc)) {
            return;
        }
        record(sc, "drawTextAt", {x, y}, viewOf(text));
    }

    // Measures even outside a paint or when nothing is kept, since the caller needs the size
    // either way; only the recording depends on keepsOps.
    static void measureTextExtent(StudyInterface* sc, const char* text, const FontDescription* font,
                                  TextExtent* size) {
        if (size == nullptr) {
            return;
        }
        FontDescription f = font != nullptr ? *font : veskarDefaultFontDescription();
        // The face becomes a string_view when it is recorded, so it may not stay null.
        if (f.face == nullptr) {
            f.face = "";
        }
        const std::string_view t = viewOf(text);
        *size = chartOf(sc).host_.measurer(t, f);
        // Recorded after measuring, so that the resulting width and height stand at places 2 and
        // 3.
        record(sc, "measureTextExtent", {f.size, f.weight, size->width, size->height}, t, f.face);
    }

    // The four endings differ only in the recorded name. None of them changes inPaint_.
    static void endPaintA(StudyInterface* sc) { record(sc, "endPaintA", {}); }
    static void endPaintB(StudyInterface* sc) { record(sc, "endPaintB", {}); }
    static void endPaintC(StudyInterface* sc) { record(sc, "endPaintC", {}); }
    static void endPaintD(StudyInterface* sc) { record(sc, "endPaintD", {}); }

    // Fills in the function pointers only and leaves hostContext to be set separately. An
    // operation added to StudyInterface needs its own line here, or its pointer keeps whatever it
    // held.
    static void install(StudyInterface& sc) {
        sc.defineInput = defineInput;
        sc.defineOutput = defineOutput;
        sc.getInput = getInput;
        sc.setInputInt = setInputInt;
        sc.getOutputStyle = getOutputStyle;
        sc.outputValues = outputValues;
        sc.persistentInt = persistentInt;
        sc.setPersistentInt = setPersistentInt;
        sc.persistentPointer = persistentPointer;
        sc.setPersistentPointer = setPersistentPointer;
        sc.addMessageLogLine = addMessageLogLine;
        sc.raiseAlert = raiseAlert;
        sc.getTradeAccountData = getTradeAccountData;
        sc.getChartPosition = getChartPosition;
        sc.convertToTimeZone = convertTime;
        sc.addOrUpdateDrawing = addOrUpdateDrawing;
        sc.deleteDrawing = deleteDrawing;
        sc.dataFolderPath = dataFolderPath;
        sc.fillRectangle = fillRectangle;
        sc.selectPen = selectPen;
        sc.drawEllipse = drawEllipse;
        sc.restorePenAndBrush = restorePenAndBrush;
        sc.selectFont = selectFont;
        sc.setTextColour = setTextColour;
        sc.setBackgroundMode = setBackgroundMode;
        sc.setTextAlignment = setTextAlignment;
        sc.drawTextAt = drawTextAt;
        sc.measureTextExtent = measureTextExtent;
        sc.endPaintA = endPaintA;
        sc.endPaintB = endPaintB;
        sc.endPaintC = endPaintC;
        sc.endPaintD = endPaintD;
    }
};

void installHostCallbacks(StudyInterface& sc) {
    HostCallbacks::install(sc);
}

}  // namespace korvel::veskar::sim
