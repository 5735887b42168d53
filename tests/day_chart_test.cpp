// The day picture of a trades run, checked at pixels whose place follows from its scale
// (Cairo natively, GDI and WIC on Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "png_image.h"
#include "review/day_chart.h"
#include "settings/registration.h"
#include "study_fixture.h"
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

namespace {

using korvel::veskar::sim::DayChartLook;
using korvel::veskar::sim::Picture;

// A picture that keeps what is drawn on it: each text with its place, each line and the other
// shapes by kind and with the colour of a filled one; texts measure 6 pixels a byte by 12.
class RecordedPicture : public Picture {
  public:
    struct Op {
        std::string kind;  // "text", "line", "polyline", "rectangle", "ellipse"
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::string text;
        uint32_t colour = 0;
    };

    RecordedPicture() : Picture(kDayChartWidth, kDayChartHeight) {}
    void fillRectangle(double l, double t, double r, double b, uint32_t colour) override {
        ops.push_back({"rectangle", l, t, r, b, "", colour});
    }
    void fillEllipse(double l, double t, double r, double b, uint32_t colour) override {
        ops.push_back({"ellipse", l, t, r, b, "", colour});
    }
    void line(double x1, double y1, double x2, double y2, uint32_t, double) override {
        ops.push_back({"line", x1, y1, x2, y2, ""});
    }
    void polyline(const std::vector<std::pair<double, double>>& points, uint32_t, double) override {
        for (const auto& [x, y] : points) {
            ops.push_back({"polyline", x, y, x, y, ""});
        }
    }
    TextExtent measureText(const std::string& utf8, const FontDescription&) override {
        return TextExtent{static_cast<int32_t>(6 * utf8.size()), 12};
    }
    void drawText(double x, double y, const std::string& utf8, const FontDescription&,
                  uint32_t colour) override {
        ops.push_back({"text", x, y, x, y, utf8, colour});
    }
    bool encodePng(std::string&, std::string& error) override {
        error = "a recorded picture has no pixels";
        return false;
    }

    const Op* text(const std::string& prefix) const {
        for (const Op& op : ops) {
            if (op.kind == "text" && op.text.rfind(prefix, 0) == 0) {
                return &op;
            }
        }
        return nullptr;
    }
    std::vector<Op> ops;
};

HostDateTime at(const char* iso) {
    HostDateTime t = 0;
    EXPECT_TRUE(parseIsoDateTime(iso, t)) << iso;
    return t;
}

// A Monday of two contracts that began at Friday's 17:00 reset with 3 MES long: the position
// stands at the left edge, the hours to the first bar are left out and said so, and each fill's
// arrow names its contract.
TEST(DayChartDrawing, CarriedPositionGapAndContractsOfTheFills) {
    DayRecord day;
    day.tradeDate = "2026-12-07";
    day.startBalance = 50000;
    day.dailyLimit = 1000;
    day.dailyLevel = 0;
    day.drawdownLevel = 0;
    day.drawdownRule = "Trailing end-of-day, stops at start";
    const HostDateTime reset = at("2026-12-04T23:00:00Z");  // 17:00 in Chicago
    const HostDateTime open = at("2026-12-07T14:30:00Z");   // 08:30, the first bar
    const int64_t minute = 60'000'000;
    day.samples.push_back({reset, 50020, 50000, 48000, true});
    for (int i = 0; i < 12; ++i) {
        day.samples.push_back({open + i * 30 * minute, 50000.0 + 10 * i, 50000, 48000, false});
    }
    day.carriedIn.push_back({"MES", 3});
    day.fills.push_back({open + 60 * minute, -1, 3, "MES"});
    day.fills.push_back({open + 90 * minute, 1, 2, "MNQ"});
    day.marks.push_back({reset, 1, 1, 50020});  // told at the reset
    DayChartLook look;
    look.account = "DU-1";
    look.zoneRule = "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00";
    look.zoneName = "America/Chicago";

    RecordedPicture p;
    paintDayChart(p, day, look);
    const DayChartScale s = dayChartScale(day);
    EXPECT_EQ(s.from, open);
    ASSERT_TRUE(s.gapFrom.has_value());
    EXPECT_EQ(*s.gapFrom, reset);
    EXPECT_DOUBLE_EQ(s.x(reset), s.left);

    const RecordedPicture::Op* carried = p.text("carried in: ");
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->text, "carried in: long 3 MES");
    EXPECT_LT(carried->x1, s.left + 10);
    const RecordedPicture::Op* gap = p.text("left edge: ");
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->text,
              "left edge: the reset at 17:00; the hours to the first bar or fill are left out");
    EXPECT_NE(p.text("buy, sell (quantity, contract)"), nullptr);
    for (const auto& [label, time] :
         {std::pair<std::string, HostDateTime>{"3 MES", open + 60 * minute},
          {"2 MNQ", open + 90 * minute}}) {
        const RecordedPicture::Op* op = p.text(label);
        ASSERT_NE(op, nullptr) << label;
        EXPECT_DOUBLE_EQ(op->x1, s.x(time) + 5) << label;
    }
    // The first time on the axis is the first bar's, and nothing lies left of the plot but the
    // money axis' labels and the break of the time axis.
    EXPECT_NE(p.text("09:00"), nullptr);
    EXPECT_EQ(p.text("08:00"), nullptr);
    EXPECT_EQ(p.text("17:00"), nullptr);
    for (const RecordedPicture::Op& op : p.ops) {
        if (op.kind == "polyline" || op.kind == "ellipse") {
            EXPECT_GE(op.x1, s.left - 9) << op.kind;
        }
    }
}

// A day of one contract whose first bar follows the reset closely is drawn from the reset, with
// no break, no contract names and nothing carried in.
TEST(DayChartDrawing, OneContractFromTheResetOn) {
    DayRecord day;
    day.tradeDate = "2026-12-08";
    day.startBalance = 50000;
    const HostDateTime reset = at("2026-12-07T23:00:00Z");
    const int64_t minute = 60'000'000;
    day.samples.push_back({reset, 50000, 50000, std::nullopt, true});
    for (int i = 1; i < 8; ++i) {
        day.samples.push_back({reset + i * 5 * minute, 50000, 50000, std::nullopt, false});
    }
    day.fills.push_back({reset + 10 * minute, 1, 2, ""});
    RecordedPicture p;
    paintDayChart(p, day, DayChartLook{});
    const DayChartScale s = dayChartScale(day);
    EXPECT_EQ(s.from, reset);
    EXPECT_FALSE(s.gapFrom.has_value());
    EXPECT_EQ(p.text("left edge: "), nullptr);
    EXPECT_EQ(p.text("carried in: "), nullptr);
    EXPECT_NE(p.text("buy, sell (quantity)"), nullptr);
    // The fill's quantity stands alone beside its arrow, at the foot of the plot.
    const auto fill = std::find_if(p.ops.begin(), p.ops.end(), [&](const RecordedPicture::Op& op) {
        return op.kind == "text" && op.y1 == s.bottom - 20;
    });
    ASSERT_NE(fill, p.ops.end());
    EXPECT_EQ(fill->text, "2");
    EXPECT_DOUBLE_EQ(fill->x1, s.x(reset + 10 * minute) + 5);
}

// The evaluation's moments through the host: the study plays three trade days against a profit
// target of 1,000 with a best day of at most 60 %, and each day's picture marks what the
// targets' outputs did there. Day 1 ends 500 up (best day 500 needs 833.33: the target stays at
// 1,000, open). Day 2 reaches it at +520 (profit 1,020, best 520), then +700 raises it to
// 700 / 60 % = 1,166.67, still reached at 1,200. Day 3 falls back to 1,100, open again, which
// is no moment of either kind.
class DayChartTargets : public korvel::veskar::testing::StudyFixture {};

TEST_F(DayChartTargets, RaiseAndReachAreMarkedOnTheirDayOnly) {
    namespace veskar = korvel::veskar;
    Chart& chart = addChart("TR-1", 50000);
    chart.setInputDouble(veskar::kInputAccountSize, 50000);
    chart.setInputDouble(veskar::kInputProfitTarget, 1000);
    chart.setInputFloat(veskar::kInputBestDayPercent, 60);
    DayReport report("TR-1");
    const HostDateTime noon = host.now;
    const int64_t minute = 60'000'000, day = 1440 * minute;
    struct Point {
        int64_t at;
        double balance;
    };
    const Point points[] = {{0, 50000},
                            {30 * minute, 50500},
                            {day, 50500},
                            {day + 30 * minute, 51020},
                            {day + 60 * minute, 51200},
                            {2 * day, 51200},
                            {2 * day + 30 * minute, 51100}};
    for (const Point& point : points) {
        host.now = noon + point.at;
        host.accounts["TR-1"].cashBalance = point.balance;
        settleAndEvaluate(chart);
        report.observe(host, chart);
    }

    struct Moment {
        HostDateTime time;
        TargetMoment moment;
        double balance;
        const char* label;
        const char* shape;  // "ellipse": the WARNING dot, "rectangle": the BREACHED square
        size_t colour;      // of the level colours
    };
    struct DayCase {
        std::string date;
        std::vector<Moment> moments;
    };
    const DayCase cases[] = {
        {"2024-01-02", {}},
        {"2024-01-03",
         {{noon + day + 30 * minute, TargetMoment::Reached, 51020, "Target REACHED", "rectangle",
           0},
          {noon + day + 60 * minute, TargetMoment::Raised, 51200, "Target raised", "ellipse", 1}}},
        {"2024-01-04", {}},
    };
    ASSERT_EQ(report.days().size(), std::size(cases));
    DayChartLook look;
    look.colours = levelColours(chart);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const DayRecord& record = report.days()[i];
        const DayCase& c = cases[i];
        SCOPED_TRACE(c.date);
        EXPECT_EQ(record.tradeDate, c.date);
        ASSERT_EQ(record.targetMarks.size(), c.moments.size());
        RecordedPicture p;
        paintDayChart(p, record, look);
        const DayChartScale s = dayChartScale(record);
        for (size_t k = 0; k < c.moments.size(); ++k) {
            const Moment& m = c.moments[k];
            SCOPED_TRACE(m.label);
            EXPECT_EQ(record.targetMarks[k].time, m.time);
            EXPECT_EQ(record.targetMarks[k].moment, m.moment);
            EXPECT_DOUBLE_EQ(record.targetMarks[k].balance, m.balance);
            // On the plot: the shape in its colour on the balance line, the letter T above it.
            const double x = s.x(m.time), y = s.y(m.balance);
            const uint32_t colour = look.colours[m.colour];
            const auto shape =
                std::find_if(p.ops.begin(), p.ops.end(), [&](const RecordedPicture::Op& op) {
                    return op.kind == m.shape && op.colour == colour && op.y1 > s.top &&
                           std::fabs((op.x1 + op.x2) / 2 - x) < 1e-9 &&
                           std::fabs((op.y1 + op.y2) / 2 - y) < 1e-9;
                });
            EXPECT_NE(shape, p.ops.end());
            const auto letter =
                std::find_if(p.ops.begin(), p.ops.end(), [&](const RecordedPicture::Op& op) {
                    return op.kind == "text" && op.text == "T" && op.x1 == x - 3 &&
                           op.y1 == y - 22 && op.colour == colour;
                });
            EXPECT_NE(letter, p.ops.end());
            // In the legend's line of the alerts, after their shapes: the letter, the same
            // shape and the label.
            const RecordedPicture::Op* label = p.text(m.label);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text, m.label);
            EXPECT_EQ(label->y1, 74);
            EXPECT_GT(label->x1, p.text("BREACHED")->x1);
            const auto key =
                std::find_if(p.ops.begin(), p.ops.end(), [&](const RecordedPicture::Op& op) {
                    return op.kind == m.shape && op.colour == colour && op.y1 < s.top &&
                           std::fabs((op.x1 + op.x2) / 2 - (label->x1 - 12)) < 1e-9;
                });
            EXPECT_NE(key, p.ops.end());
        }
        // The legend's entries are in order, raised before REACHED.
        const RecordedPicture::Op* raised = p.text("Target raised");
        const RecordedPicture::Op* reached = p.text("Target REACHED");
        if (raised != nullptr && reached != nullptr) {
            EXPECT_LT(raised->x1, reached->x1);
        }
        // A day without a moment draws neither a mark nor a key of one.
        if (c.moments.empty()) {
            EXPECT_EQ(raised, nullptr);
            EXPECT_EQ(reached, nullptr);
            EXPECT_EQ(p.text("T"), nullptr);
        }
    }
}

}  // namespace
