#include "cli/run_files.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "cli/utf8_text.h"
#include "host/date_time.h"

namespace korvel::veskar::sim {

namespace {

std::ofstream openOut(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + utf8FromPath(path));
    }
    return out;
}

// Longest row: a chart number, a date-time and five numbers of at most 24 characters each.
constexpr size_t kRowCapacity = 16 + kIsoDateTimeCapacity + 5 * 32;

// std::to_chars's shortest text of a double (the text shortestNumber gives). Most outputs are
// whole amounts: below 1e15 their shortest digits are the integer's own digits without trailing
// zeros, written in full unless the exponent form is shorter ("1e+05"), as std::to_chars does.
char* shortestText(char* out, double value) {
    if (!(std::fabs(value) < 1e15) || value != std::trunc(value) ||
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

RunFiles::RunFiles(const std::filesystem::path& dir)
    : messages_(openOut(dir / "messages.log")),
      alerts_(openOut(dir / "alerts.log")),
      outputs_(openOut(dir / "outputs.csv")) {
    outputs_ << kOutputsHeader << '\n';
}

void RunFiles::message(const std::string& text) {
    messages_ << text << '\n';
}

void RunFiles::alert(int32_t sound, const std::string& text) {
    alerts_ << sound << '\t' << text << '\n';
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
    outputs_.write(buffer, out - buffer);
}

bool RunFiles::close() {
    bool ok = true;
    for (std::ofstream* f : {&messages_, &alerts_, &outputs_}) {
        f->flush();
        ok = ok && f->good();
        f->close();
    }
    return ok;
}

void clearPreviousRun(const std::filesystem::path& dir, const std::filesystem::path& dataFolder) {
    std::error_code ec;
    for (const char* name :
         {"messages.log", "alerts.log", "outputs.csv", "draw.log", "panel.png", "days.csv"}) {
        std::filesystem::remove(dir / name, ec);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if ((name.rfind("frame-", 0) == 0 || name.rfind("day-", 0) == 0) &&
            entry.path().extension() == ".png") {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    std::filesystem::path states = dataFolder / "KorvelVeskar";
    for (const auto& entry : std::filesystem::directory_iterator(states, ec)) {
        std::string name = entry.path().filename().string();
        bool state = name.size() > 6 && name.compare(name.size() - 6, 6, ".state") == 0;
        bool temporary = name.size() > 10 && name.compare(name.size() - 10, 10, ".state.tmp") == 0;
        if (entry.is_regular_file(ec) && (state || temporary)) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
}

bool writeDrawLog(const std::filesystem::path& path, const std::vector<DrawOp>& ops) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const DrawOp& op : ops) {
        out << op.describe() << '\n';
    }
    out.flush();
    return out.good();
}

bool writePanelPicture(const std::filesystem::path& path, const Chart& chart,
                       const std::vector<DrawOp>& ops) {
    // The chart's own background behind the panel, matching the panel theme.
    uint32_t background = 0x00241C18;
    int32_t theme = chart.inputByLabel("Panel theme");
    if (theme >= 0 && chart.input(theme).value.intValue == 1) {
        background = 0x00FFFFFF;
    }
    return renderPaintToPng(ops, chart.areaRight, chart.areaBottom, background, path.string());
}

}  // namespace korvel::veskar::sim
