// One chart on the project's host, carrying either the real study or the bare one, with the
// readings that make each kind of call happen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "host/host.h"
#include "panel/canvas.h"
#include "panel/panel_model.h"
#include "panel/panel_style.h"

namespace korvel::veskar::bench {

enum class StudyKind { Veskar, Bare };

// Called around the study function and around every host operation it makes, so that a
// counter can tell the study's own work from the host's.
struct CallHooks {
    void (*studyEnter)() = nullptr;
    void (*studyLeave)() = nullptr;
    void (*hostEnter)() = nullptr;
    void (*hostLeave)() = nullptr;
};
extern CallHooks callHooks;

// 2024-01-02 15:00:00 UTC: a trading afternoon, two hours before the session reset.
inline constexpr int64_t kStartUnix = 1704207600;

class Rig {
  public:
    // `watched` further accounts (input 33) beside the chart's own, each at 50,000.
    Rig(StudyKind kind, const std::filesystem::path& dataFolder, int32_t watched = 0);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The study function on the chart's record, without the host's per-call preparation.
    void call();
    // The host's normal call: preparation and output bookkeeping included.
    void hostCall();

    // Readings that differ from the previous call's: the call ends at the settle gate.
    void gatedCall();
    // Same readings as before: evaluates, nothing changes, no save is due.
    void steadyCall();
    // Equity makes a new high and the clock moves 5 s: evaluates and saves.
    void savingCall();
    // An evaluated call on the next trade day: reads the state file, starts the day and saves.
    void rollOverCall();

    sim::Host host;
    sim::Chart* chart = nullptr;
    sim::AccountInfo* account = nullptr;

  private:
    void setClock(HostDateTime now);
    StudyFunction study_ = nullptr;
    bool flip_ = false;
};

// A row panel with both rules on and three notes, as the study builds it.
PanelModel twoRowPanelWithThreeNotes();

// A canvas that draws nothing and measures with fixed metrics; it counts what it is asked.
class CountingCanvas : public Canvas {
  public:
    explicit CountingCanvas(int32_t textSize) : textSize_(textSize) {}
    void fillRect(const PixelRect& rect, uint32_t colour) override;
    void fillCircle(int32_t centreX, int32_t centreY, int32_t radius, uint32_t colour) override;
    void drawText(std::string_view text, int32_t x, int32_t y, TextStyle style,
                  uint32_t colour) override;
    void measureText(std::string_view text, TextStyle style, int32_t& width,
                     int32_t& height) override;

    int64_t operations = 0;
    int64_t checksum = 0;

  private:
    int32_t textSize_;
};

void paintOnce(CountingCanvas& canvas, const PanelModel& panel, const PanelStyle& style);

}  // namespace korvel::veskar::bench
