#include "cli/run_files.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "cli/utf8_text.h"
#include "host/date_time.h"

namespace korvel::veskar::sim {

namespace {

// Opens the temporary file of an output; errors name the output itself.
std::ofstream openOut(const OutputFolder& folder, const std::string& name) {
    errno = 0;
    std::ofstream out(folder.temporary(name), std::ios::binary | std::ios::trunc);
    if (!out) {
        throw WriteError(folder.dir() / name, lastSystemReason());
    }
    return out;
}

// Longest row: a chart number, a date-time and five numbers of at most 24 characters each.
constexpr size_t kRowCapacity = 16 + kIsoDateTimeCapacity + 5 * 32;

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

// A CSV cell: quoted when it holds a comma, a quote or a line break.
std::string csvQuoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

// A separator and the number, or only the separator.
char* cell(char* out, const std::optional<double>& value) {
    *out++ = ',';
    return value ? shortestText(out, *value) : out;
}

}  // namespace

RunFiles::RunFiles(OutputFolder& folder)
    : folder_(folder),
      messages_{"messages.log", openOut(folder, "messages.log")},
      alerts_{"alerts.log", openOut(folder, "alerts.log")},
      outputs_{"outputs.csv", openOut(folder, "outputs.csv")},
      events_{"events.csv", openOut(folder, "events.csv")} {
    outputs_.stream << kOutputsHeader << '\n';
    check(outputs_);
    events_.stream << kEventsHeader << '\n';
    check(events_);
}

RunFiles::~RunFiles() {
    if (!closed_) {
        for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
            f->stream.close();
            folder_.discard(f->name);
        }
    }
}

// The error is taken where the system refused a write, so that its reason is still at hand.
void RunFiles::check(File& file) {
    if (!file.stream) {
        throw WriteError(folder_.dir() / file.name, lastSystemReason());
    }
}

void RunFiles::message(const std::string& text) {
    errno = 0;
    messages_.stream << text << '\n';
    check(messages_);
}

void RunFiles::alert(int32_t sound, const std::string& text) {
    errno = 0;
    alerts_.stream << sound << '\t' << text << '\n';
    check(alerts_);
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
    *out++ = '\n';
    errno = 0;
    outputs_.stream.write(buffer, out - buffer);
    check(outputs_);
}

void RunFiles::event(const EventRow& e) {
    char buffer[16 + 2 * kIsoDateTimeCapacity];
    char* out = writeIsoDateTime(buffer, e.time);
    *out++ = ',';
    out = writeIsoDateTime(out, e.localTime);
    out[-1] = ',';  // the local time is written without the "Z" of UTC
    out = std::to_chars(out, out + 16, e.chart).ptr;
    errno = 0;
    events_.stream.write(buffer, out - buffer);
    events_.stream << (e.alert ? ",alert," : ",log,");
    if (e.alert) {
        events_.stream << e.sound;
    }
    events_.stream << ',' << csvQuoted(e.text) << '\n';
    check(events_);
}

void RunFiles::close() {
    for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
        errno = 0;
        f->stream.flush();
        check(*f);
        f->stream.close();
        check(*f);
    }
    for (File* f : {&messages_, &alerts_, &outputs_, &events_}) {
        folder_.commit(f->name);
    }
    closed_ = true;
}

void writeDrawLog(OutputFolder& folder, const std::string& name, const std::vector<DrawOp>& ops) {
    {
        std::ofstream out = openOut(folder, name);
        for (const DrawOp& op : ops) {
            out << op.describe() << '\n';
        }
        errno = 0;
        out.flush();
        if (!out) {
            const std::string reason = lastSystemReason();
            out.close();
            folder.discard(name);
            throw WriteError(folder.dir() / name, reason);
        }
    }
    folder.commit(name);
}

bool writePanelPicture(OutputFolder& folder, const std::string& name, const Chart& chart,
                       const std::vector<DrawOp>& ops) {
    if (!picturesAvailable()) {
        return false;
    }
    // The chart's own background behind the panel, matching the panel theme.
    uint32_t background = 0x00241C18;
    int32_t theme = chart.inputByLabel("Panel theme");
    if (theme >= 0 && chart.input(theme).value.intValue == 1) {
        background = 0x00FFFFFF;
    }
    std::string reason;
    if (!renderPaintToPng(ops, chart.areaRight, chart.areaBottom, background,
                          utf8FromPath(folder.temporary(name)), &reason)) {
        folder.discard(name);
        throw WriteError(folder.dir() / name, reason);
    }
    folder.commit(name);
    return true;
}

}  // namespace korvel::veskar::sim
