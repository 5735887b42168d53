// The picture of one trade day of a trades run: equity and balance over the session, the
// daily-limit level, the drawdown floor, the fills and the alerts, in the panel's dark theme.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "host/host.h"
#include "host/picture.h"
#include "review/day_report.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

inline constexpr int32_t kDayChartWidth = 960;
inline constexpr int32_t kDayChartHeight = 540;

// Where the day's figures land on the picture.
struct DayChartScale {
    double left = 0, top = 0, right = 0, bottom = 0;  // plot area in pixels
    HostDateTime from = 0, to = 0;                    // time span of the plot
    double low = 0, high = 0;                         // money span of the plot
    // The session began at the reset, well before the day's first bar or fill: the hours
    // between are left out, and the left edge stands for the reset.
    std::optional<HostDateTime> gapFrom;
    double x(HostDateTime t) const;  // a time before from is at the left edge
    double y(double money) const;
};

// What a day picture is drawn with besides the day.
struct DayChartLook {
    std::string account;
    std::string zoneRule;  // the session zone: the axis shows its wall clock
    std::string zoneName = "UTC";
    std::array<uint32_t, 4> colours{};     // of the levels, as levelColours gives them
    std::optional<double> drawdownAmount;  // joins the rule's words in the title
};

// The daily-limit level of a day: its start balance minus the limit, when the rule is on.
std::optional<double> dailyLimitLevel(const DayRecord& day);
DayChartScale dayChartScale(const DayRecord& day);

// Colours of the marks by level (OK, WARNING, CRITICAL, BREACHED), from the chart's colour
// inputs as the dark panel uses them.
std::array<uint32_t, 4> levelColours(const Chart& chart);

// Draws one day onto a picture of kDayChartWidth x kDayChartHeight.
void paintDayChart(Picture& picture, const DayRecord& day, const DayChartLook& look);

// Draws one day into a PNG; false with a reason when this build cannot draw or write it.
// zoneName names the zone of the time axis; drawdownAmount joins the rule's words in the title.
bool writeDayChart(const std::filesystem::path& path, const DayRecord& day,
                   const std::string& account, const std::string& zoneRule,
                   const std::array<uint32_t, 4>& colours, std::string& error,
                   const std::string& zoneName = "UTC",
                   std::optional<double> drawdownAmount = std::nullopt);

// The picture of a trade date: day-YYYY-MM-DD.png, or day-ACCOUNT-YYYY-MM-DD.png with the
// account's part of file names (accountNameParts) in a run of several accounts.
std::string dayPictureName(const std::string& tradeDate, const std::string& accountPart = {});

// Draws the picture of every reported day of the report's account, on its chart, whose trade
// date has bars or fills, and hands its name (dayPictureName with accountPart) and PNG bytes
// to put; the number drawn (0 when this build draws no pictures).
int32_t writeDayPictures(const DayReport& report, const Chart& chart,
                         const std::string& accountPart,
                         const std::function<void(const std::string&, const std::string&)>& put);

}  // namespace korvel::veskar::sim
