#include "cli/run_files.h"

#include <stdexcept>

#include "cli/number_text.h"

namespace korvel::veskar::sim {

namespace {

std::ofstream openOut(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return out;
}

std::string cell(const std::optional<double>& value) {
    return value ? shortestNumber(*value) : std::string();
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

void RunFiles::row(const OutputRow& r) {
    outputs_ << r.chart << ',' << formatIsoDateTime(r.time) << ',' << cell(r.outputs[0]) << ','
             << cell(r.outputs[1]) << ',' << cell(r.outputs[2]) << ',' << cell(r.dailyLine) << ','
             << cell(r.floorLine) << '\n';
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
         {"messages.log", "alerts.log", "outputs.csv", "draw.log", "panel.png"}) {
        std::filesystem::remove(dir / name, ec);
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("frame-", 0) == 0 && entry.path().extension() == ".png") {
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
