// The host: charts, the study library and the call sequence.
#include "host/host.h"

#include <algorithm>
#include <cstring>

namespace korvel::veskar::sim {

namespace {

// Output writes are found with a sentinel: before a call every element of an output holds this
// NaN bit pattern, and after the call an element whose bits still equal it was not written and
// gets its earlier value back. A study never produces this exact payload, and unlike a
// before/after comparison this also sees a write of the value the element already held.
constexpr uint64_t kUnwrittenBits = 0x7FF8DEADBEEF5EA1ULL;

double unwrittenMark() {
    double d;
    std::memcpy(&d, &kUnwrittenBits, sizeof d);
    return d;
}

bool isUnwrittenMark(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits == kUnwrittenBits;
}

}  // namespace

Host::Host() : measurer(defaultTextMeasurer()) {}

Host::~Host() {
    // Charts hold no library resources of their own; drop them before the library.
    charts_.clear();
    library_.reset();
}

bool Host::loadLibrary(const std::string& path, std::string& error) {
    unloadLibrary();
    library_ = StudyLibrary::load(path, error);
    if (!library_) {
        return false;
    }
    libraryPath_ = path;
    return true;
}

void Host::unloadLibrary() {
    // The drawing callbacks point into the library's code.
    for (auto& chart : charts_) {
        chart->sc_.drawingCallback = nullptr;
    }
    library_.reset();
}

void Host::setLibrary(std::unique_ptr<StudyLibrary> library) {
    unloadLibrary();
    library_ = std::move(library);
    libraryPath_.clear();
}

Chart& Host::addChart() {
    charts_.push_back(std::make_unique<Chart>(*this, static_cast<int32_t>(charts_.size())));
    Chart& chart = *charts_.back();
    registerStudy(chart);
    return chart;
}

void Host::prepare(Chart& chart) {
    StudyInterface& sc = chart.sc_;
    sc.registrationRequested = 0;
    sc.lastCall = 0;
    const int32_t bars = chart.barCount > 0 ? chart.barCount : 0;
    chart.barPrices_.assign(static_cast<size_t>(bars), chart.price);
    sc.barCount = bars;
    sc.barPrices = chart.barPrices_.data();
    sc.chartNumber = chart.index_ + 1;
    if (chart.tradeAccount) {
        chart.accountText_ = *chart.tradeAccount;
        sc.chartTradeAccount = chart.accountText_.c_str();
    } else {
        sc.chartTradeAccount = nullptr;
    }
    sc.chartTradingSimulated = chart.tradingSimulated ? 1 : 0;
    sc.priceIncrement = chart.priceIncrement;
    sc.incrementValue = chart.incrementValue;
    sc.currentDateTime = now + chart.clockOffset;
    sc.alternateDateTime = alternateNow.value_or(0);
    sc.useAlternateDateTime = alternateNow ? 1 : 0;
    sc.chartAreaLeft = chart.areaLeft;
    sc.chartAreaTop = chart.areaTop;
    sc.chartAreaRight = chart.areaRight;
    sc.chartAreaBottom = chart.areaBottom;
}

void Host::registerStudy(Chart& chart) {
    prepare(chart);
    StudyInterface& sc = chart.sc_;
    sc.registrationRequested = 1;
    sc.studyName = nullptr;
    sc.studyDescription = nullptr;
    if (library_) {
        library_->call(sc);
    }
    chart.studyName = sc.studyName != nullptr ? sc.studyName : "";
    chart.studyDescription = sc.studyDescription != nullptr ? sc.studyDescription : "";
    chart.registeredGraphRegion = sc.graphRegion;
    // The study's texts are only valid during the call; keep the record pointing at copies.
    sc.studyName = chart.studyName.c_str();
    sc.studyDescription = chart.studyDescription.c_str();
    sc.registrationRequested = 0;
}

namespace {

// The values the outputs held before a call, all outputs one after the other. Kept between
// calls so that a call allocates nothing once the outputs have reached their size. A call made
// from inside another (a study driving a host itself) gets a buffer of its own.
struct SavedOutputs {
    std::vector<double> values;
    bool inUse = false;
};

template <typename Run>
void runWithOutputs(std::vector<OutputSlot>& outputs, int32_t barCount, const Run& run) {
    const size_t bars = static_cast<size_t>(barCount);
    thread_local SavedOutputs reused;
    SavedOutputs nested;
    SavedOutputs& buffer = reused.inUse ? nested : reused;
    buffer.inUse = true;
    struct Release {
        SavedOutputs& b;
        ~Release() { b.inUse = false; }
    } release{buffer};
    std::vector<double>& saved = buffer.values;
    saved.resize(outputs.size() * bars);
    const double mark = unwrittenMark();
    double* keep = saved.data();
    for (OutputSlot& slot : outputs) {
        slot.values.resize(bars, 0.0);
        if (slot.written.size() == bars) {
            std::fill(slot.written.begin(), slot.written.end(), false);
        } else {
            slot.written.assign(bars, false);
        }
        std::copy(slot.values.begin(), slot.values.end(), keep);
        std::fill(slot.values.begin(), slot.values.end(), mark);
        keep += bars;
    }
    const size_t count = outputs.size();
    run();
    // An output the study defines during the call has nothing saved and no marks.
    keep = saved.data();
    for (size_t o = 0; o < count && o < outputs.size(); ++o) {
        OutputSlot& slot = outputs[o];
        const size_t n = std::min(bars, slot.values.size());
        for (size_t i = 0; i < n; ++i) {
            if (isUnwrittenMark(slot.values[i])) {
                slot.values[i] = keep[i];
            } else {
                slot.written[i] = true;
            }
        }
        keep += bars;
    }
}

}  // namespace

void Host::call(Chart& chart) {
    prepare(chart);
    runWithOutputs(chart.outputs_, chart.sc_.barCount, [&] {
        if (library_) {
            library_->call(chart.sc_);
        }
    });
}

void Host::lastCall(Chart& chart) {
    prepare(chart);
    chart.sc_.lastCall = 1;
    runWithOutputs(chart.outputs_, chart.sc_.barCount, [&] {
        if (library_) {
            library_->call(chart.sc_);
        }
    });
    chart.sc_.lastCall = 0;
}

void Host::paint(Chart& chart, bool keepOps) {
    prepare(chart);
    measurer.startPaint();
    StudyInterface& sc = chart.sc_;
    chart.keepOps_ = keepOps;
    if (keepOps) {
        chart.paintCount_ = 0;
    }
    if (sc.drawingCallback != nullptr) {
        chart.inPaint_ = true;
        sc.drawingCallback(nullptr, nullptr, &sc);
        chart.inPaint_ = false;
    }
    chart.keepOps_ = true;
    if (keepOps) {
        // The operations past this paint's are the previous paint's; their storage goes with them.
        chart.paintOps_.resize(chart.paintCount_);
    }
}

bool Host::restart(std::string& error) {
    for (auto& chart : charts_) {
        lastCall(*chart);
    }
    const bool inProcess = libraryPath_.empty();
    std::unique_ptr<StudyLibrary> kept;
    if (inProcess) {
        kept = std::move(library_);
    }
    unloadLibrary();
    // What the study kept in the host dies with the process.
    for (auto& chart : charts_) {
        chart->clearPersistent();
        chart->drawings_.clear();
        chart->paintOps_.clear();
        chart->paintCount_ = 0;
    }
    if (inProcess) {
        library_ = std::move(kept);
        return true;
    }
    library_ = StudyLibrary::load(libraryPath_, error);
    return library_ != nullptr;
}

void Host::clearRecords() {
    log_.clear();
    alerts_.clear();
}

std::vector<std::string> Host::messagesOf(int32_t chart) const {
    std::vector<std::string> texts;
    for (const LogEntry& entry : log_) {
        if (entry.chart == chart) {
            texts.push_back(entry.text);
        }
    }
    return texts;
}

}  // namespace korvel::veskar::sim
