// The study's panel painted through the host and written as a PNG, as the simulator does it
// (Cairo natively, GDI and WIC on Windows), then read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "panel/panel_style.h"
#include "png_image.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

#ifdef VESKAR_HAVE_PICTURES

using PanelPicture = StudyFixture;

// Centre pixels of the drawn dots, in paint order.
std::vector<uint32_t> dotColours(const PngImage& png, const std::vector<sim::DrawOp>& ops) {
    std::vector<uint32_t> colours;
    for (const sim::DrawOp& op : ops) {
        if (op.name == "drawEllipse") {
            const auto cx = static_cast<int32_t>((op.ints[0] + op.ints[2] - 1) / 2);
            const auto cy = static_cast<int32_t>((op.ints[1] + op.ints[3] - 1) / 2);
            colours.push_back(png.at(cx, cy));
        }
    }
    return colours;
}

TEST_F(PanelPicture, BreachedDayInBothThemes) {
    // Laid out with the fonts the picture is drawn with, as in the simulator.
    host.measurer = sim::defaultTextMeasurer();
    ScratchFolder pictures("veskar-panel-picture-");
    struct Case {
        const char* name;
        int32_t theme;
        PanelStyle style;
        uint32_t chartColour;
    };
    const Case cases[] = {
        {"dark", 0, darkPanelStyle(), 0x241C18},
        {"light", 1, lightPanelStyle(), 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = std::string("TR-") + c.name;
        sim::Chart& chart = addChart(account);
        chart.areaLeft = 0;
        chart.areaTop = 0;
        chart.areaRight = 640;
        chart.areaBottom = 360;
        chart.setInputInt(20, c.theme);  // "Panel theme"
        settleAndEvaluate(chart);
        host.accounts[account].cashBalance = 48850;  // 1,150 lost of a 1,000 daily limit
        settleAndEvaluate(chart);
        ASSERT_EQ(panel(chart).lines.at(0).status, "BREACHED");
        ASSERT_EQ(panel(chart).lines.at(1).status, "OK");

        host.paint(chart);
        const std::vector<sim::DrawOp>& ops = chart.paintOps();
        const std::string path = utf8Of(pictures.path() / (std::string(c.name) + ".png"));
        std::string error;
        ASSERT_TRUE(sim::renderPaintToPng(ops, chart.areaRight, chart.areaBottom, c.chartColour,
                                          path, &error))
            << error;

        PngImage png;
        ASSERT_TRUE(readPng(path, png));
        EXPECT_EQ(png.width, 640);
        EXPECT_EQ(png.height, 360);

        // The first two fills are the frame and the panel's background inside it.
        std::vector<const sim::DrawOp*> fills;
        for (const sim::DrawOp& op : ops) {
            if (op.name == "fillRectangle") {
                fills.push_back(&op);
            }
        }
        ASSERT_GE(fills.size(), 2u);
        const auto left = static_cast<int32_t>(fills[0]->ints[0]);
        const auto top = static_cast<int32_t>(fills[0]->ints[1]);
        const auto right = static_cast<int32_t>(fills[0]->ints[2]);
        const auto bottom = static_cast<int32_t>(fills[0]->ints[3]);
        ASSERT_GT(right, left + 10);
        ASSERT_LT(bottom, 350);
        EXPECT_EQ(png.at(left, top + 5), c.style.lineColour);
        EXPECT_EQ(png.at(left + 2, bottom - 3), c.style.background);
        EXPECT_EQ(png.at(right - 3, top + 2), c.style.background);
        EXPECT_EQ(png.at(right + 2, bottom + 2), c.chartColour);
        EXPECT_EQ(png.at(639, 359), c.chartColour);

        // Header dot in the accent, then the daily row BREACHED and the drawdown row OK.
        const std::vector<uint32_t> expected = {c.style.accentColour, c.style.breachedColour,
                                                c.style.okColour};
        EXPECT_EQ(dotColours(png, ops), expected);
        // The daily bar is full in the BREACHED colour.
        const auto bar = std::find_if(fills.begin(), fills.end(), [&](const sim::DrawOp* op) {
            return static_cast<uint32_t>(op->ints[4]) == c.style.breachedColour;
        });
        ASSERT_NE(bar, fills.end());
        EXPECT_EQ(png.at(static_cast<int32_t>(((*bar)->ints[0] + (*bar)->ints[2]) / 2),
                         static_cast<int32_t>(((*bar)->ints[1] + (*bar)->ints[3]) / 2)),
                  c.style.breachedColour);
    }
}

#endif

}  // namespace
}  // namespace korvel::veskar::testing
