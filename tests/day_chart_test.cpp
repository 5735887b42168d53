// The day picture of a trades run, checked at pixels whose place follows from its scale
// (Cairo natively, GDI and WIC on Windows).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/day_chart.h"
#include "host/host.h"
#include "png_image.h"
#include "test_files.h"

namespace {

using namespace korvel::veskar::sim;
namespace testing_files = korvel::veskar::testing;

#ifdef VESKAR_HAVE_PICTURES

TEST(DayChart, MarksLevelsAndBackgroundSitWhereTheScaleSays) {
    DayRecord day;
    day.tradeDate = "2024-03-13";
    day.startBalance = 50000;
    day.dailyLimit = 1000;
    day.dailyLevel = 3;
    day.drawdownLevel = 1;
    day.drawdownRule = "end-of-day trailing, stops at 50,000.00";
    HostDateTime t = 0;
    ASSERT_TRUE(parseIsoDateTime("2024-03-13T14:30:00Z", t));
    const int64_t minute = 60'000'000;
    const double equities[] = {50000, 49800, 49600, 49300, 48950, 48700, 48900};
    for (int i = 0; i < 7; ++i) {
        day.samples.push_back({t + i * 30 * minute, equities[i], 50000 - 200.0 * (i / 2), 48000});
    }
    day.marks.push_back({t + 3 * 30 * minute, 0, 1, 49300});  // WARNING
    day.marks.push_back({t + 4 * 30 * minute, 0, 3, 48950});  // BREACHED
    day.marks.push_back({t + 5 * 30 * minute, 1, 2, 48700});  // drawdown CRITICAL
    day.fills.push_back({t + 30 * minute, 1, 2, ""});         // a buy of 2
    const std::array<uint32_t, 4> colours = {0x00FF00, 0x00FFFF, 0xFF00FF, 0x0000FF};

    testing_files::ScratchFolder folder("veskar-day-");
    const std::string path = testing_files::utf8Of(folder.path() / "day-2024-03-13.png");
    std::string error;
    ASSERT_TRUE(writeDayChart(testing_files::pathOfUtf8(path), day, "TR-1", "", colours, error))
        << error;
    testing_files::PngImage png;
    ASSERT_TRUE(testing_files::readPng(path, png));
    EXPECT_EQ(png.width, kDayChartWidth);
    EXPECT_EQ(png.height, kDayChartHeight);

    const DayChartScale s = dayChartScale(day);
    EXPECT_LE(s.low, 48000);  // the floor and the daily level 49,000 are inside the plot
    EXPECT_GE(s.high, 50000);
    auto at = [&](double x, double y) {
        return png.at(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
    };
    EXPECT_EQ(at(4, 4), 0x1E1A16u);                                // dark background
    EXPECT_EQ(at(s.x(t + 90 * minute), s.y(49300)), colours[1]);   // WARNING mark
    EXPECT_EQ(at(s.x(t + 120 * minute), s.y(48950)), colours[3]);  // BREACHED mark
    EXPECT_EQ(at(s.left + 6, 62), 0xEFECEAu);                      // the equity key
    // Levels told apart by shape: BREACHED a square (its corner is coloured), CRITICAL a dot in
    // a ring with a gap between them; a buy is a green arrow at the foot of the plot. Edges are
    // smoothed, so these compare each channel within a margin.
    auto near = [](uint32_t pixel, uint32_t colour) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((pixel >> shift) & 0xFF);
            const int b = static_cast<int>((colour >> shift) & 0xFF);
            if (std::abs(a - b) > 0x50) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(near(at(s.x(t + 120 * minute) + 5, s.y(48950) + 5), colours[3]));
    EXPECT_TRUE(near(at(s.x(t + 150 * minute), s.y(48700)), colours[2]));
    EXPECT_TRUE(near(at(s.x(t + 150 * minute) + 7, s.y(48700)), colours[2]));
    EXPECT_TRUE(near(at(s.x(t + 150 * minute) + 5, s.y(48700)), 0x1E1A16u));
    EXPECT_TRUE(near(at(s.x(t + 30 * minute), s.bottom - 10), 0x76C002u));
    EXPECT_EQ(at((s.left + s.right) / 2, s.bottom), 0x9C8E84u);  // the time axis
    // Between the floor (48,000) and the plot's bottom nothing is drawn but the background.
    EXPECT_EQ(at(s.right - 3, (s.y(48000) + s.bottom) / 2 + 3), 0x1E1A16u);
    // The floor line and the daily level (50,000 - 1,000) reach the plot's right end.
    EXPECT_NE(at(s.right - 3, s.y(48000)), 0x1E1A16u);
    EXPECT_NE(at(s.right - 3, s.y(49000)), 0x1E1A16u);
}

#endif

}  // namespace
