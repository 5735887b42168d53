#include "play/run_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "host/date_time.h"
#include "output/output_files.h"
#include "text/csv_row.h"
#include "text/utf8_text.h"

namespace korvel::veskar::sim {

namespace {

// Longest row: a chart number, a date-time and eleven numbers of at most 24 characters each.
constexpr size_t kRowCapacity = 16 + kIsoDateTimeCapacity + 11 * 32;

// The shortest text that reads back as the same single-precision value: the host keeps output
// values in single precision, so 4748.4 and not the 4748.39990234375 a double would show. Most
// outputs are whole amounts: below 2^24 every whole number is a float of its own and its
// shortest digits are the integer's digits without trailing zeros, written in full unless the
// exponent form is shorter ("1e+05"), as std::to_chars does.
char* shortestText(char* out, double wide) {
    const auto value = static_cast<float>(wide);
    if (!(std::fabs(value) < 16777216.0f) || value != std::trunc(value) ||
        (value == 0 && std::signbit(value))) {
        return std::to_chars(out, out + 32, value).ptr;
    }
    auto whole = static_cast<int64_t>(value);
    const bool negative = whole < 0;
    if (negative) {
        whole = -whole;
    }
    char reversed[16];
    int length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    int zeros = 0;
    while (zeros < length - 1 && reversed[zeros] == '0') {
        ++zeros;
    }
    const int significant = length - zeros;
    const int exponentForm = significant + (significant > 1 ? 1 : 0) + 4;  // "d.ddde+XX"
    if (length > exponentForm) {
        return std::to_chars(out, out + 32, value).ptr;
    }
    if (negative) {
        *out++ = '-';
    }
    for (int i = length - 1; i >= 0; --i) {
        *out++ = reversed[i];
    }
    return out;
}

// A separator and the number, or only the separator.
char* cell(char* out, const std::optional<double>& value) {
    *out++ = ',';
    return value ? shortestText(out, *value) : out;
}

}  // namespace

RunFiles::RunFiles(OutputFolder& folder)
    : folder_(folder),
      messages_{std::string(kMessagesLog.name), folder.create(std::string(kMessagesLog.name))},
      alerts_{std::string(kAlertsLog.name), folder.create(std::string(kAlertsLog.name))},
      outputs_{std::string(kOutputsCsv.name), folder.create(std::string(kOutputsCsv.name))},
      events_{std::string(kEventsCsv.name), folder.create(std::string(kEventsCsv.name))} {
    outputs_.stream.write(kOutputsHeader);
    outputs_.stream.write("\n");
    events_.stream.write(kEventsHeader);
    events_.stream.write("\n");
}

RunFiles::~RunFiles() {
    if (!closed_) {
        for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
            f->stream.abandon();
            folder_.discard(f->name);
        }
    }
}

void RunFiles::message(const std::string& text) {
    messages_.stream.write(text);
    messages_.stream.write("\n");
}

void RunFiles::alert(int32_t sound, const std::string& text) {
    char number[16];
    alerts_.stream.write(std::string_view(number, std::to_chars(number, number + 16, sound).ptr));
    alerts_.stream.write("\t");
    alerts_.stream.write(text);
    alerts_.stream.write("\n");
}

// Formatted into one buffer and written at once: a replay writes a row for every call.
void RunFiles::row(const OutputRow& r) {
    char buffer[kRowCapacity];
    char* out = std::to_chars(buffer, buffer + 16, r.chart).ptr;
    *out++ = ',';
    out = writeIsoDateTime(out, r.time);
    out = cell(out, r.outputs[0]);
    out = cell(out, r.outputs[1]);
    out = cell(out, r.outputs[2]);
    out = cell(out, r.dailyLine);
    out = cell(out, r.floorLine);
    for (size_t column = kColumnDailyLevel; column < r.outputs.size(); ++column) {
        out = cell(out, r.outputs[column]);
    }
    *out++ = '\n';
    outputs_.stream.write(std::string_view(buffer, static_cast<size_t>(out - buffer)));
}

void RunFiles::event(const EventRow& e) {
    char buffer[64 + 2 * kIsoDateTimeCapacity];
    char* out = writeIsoDateTime(buffer, e.time);
    *out++ = ',';
    out = writeIsoDateTime(out, e.localTime);
    out[-1] = ',';  // the local time is written without the "Z" of UTC
    out = std::to_chars(out, out + 16, e.chart).ptr;
    *out++ = ',';
    out = e.alert ? std::to_chars(std::copy_n("alert,", 6, out), out + 32, e.sound).ptr
                  : std::copy_n("log,", 4, out);
    *out++ = ',';
    events_.stream.write(std::string_view(buffer, static_cast<size_t>(out - buffer)));
    events_.stream.write(csvQuoted(e.text));
    events_.stream.write("\n");
}

void RunFiles::close() {
    for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
        f->stream.close();
    }
    for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
        folder_.commit(f->name, f->stream.digest());
    }
    closed_ = true;
}

void writeDrawLog(OutputFolder& folder, const std::string& name, const std::vector<DrawOp>& ops) {
    std::string text;
    for (const DrawOp& op : ops) {
        text += op.describe();
        text += '\n';
    }
    folder.writeFile(name, text);
}

bool writePanelPicture(OutputFolder& folder, const std::string& name, const Chart& chart,
                       const std::vector<DrawOp>& ops) {
    if (!picturesAvailable()) {
        return false;
    }
    // The chart's own background behind the panel, matching the panel theme.
    uint32_t background = 0x00241C18;
    int32_t theme = chart.inputByLabel(kInputLabels[kInputTheme]);
    if (theme >= 0 && chart.input(theme).value.intValue == 1) {
        background = 0x00FFFFFF;
    }
    std::string png;
    std::string reason;
    if (!encodePaintAsPng(ops, chart.areaRight, chart.areaBottom, background, png, &reason)) {
        throw WriteError(folder.dir() / name, reason);
    }
    folder.writeFile(name, png);
    return true;
}

}  // namespace korvel::veskar::sim
