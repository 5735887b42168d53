/*
 * Follows the panel along its real path: the simulated host calls the drawing callback, which
 * finds the InstanceState through the chart's persistent slots and paints it, and the tests read
 * back the recorded host operations. They cover fonts, the state set before each text, dots, the
 * closing calls and the conditions under which nothing may be drawn. A second fixture checks how
 * makePanelStyle turns chart inputs into colours and text size. When pictures are available, the
 * same operations are also written to a PNG and checked pixel by pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/drawing_callback.h"
#include "host/host.h"
#include "host/instance_state.h"
#include "panel/panel_style.h"
#include "panel/render_panel.h"
#include "platform/env.h"
#include "png_image.h"
#include "settings/persistent_slots.h"
#include "test_files.h"

namespace korvel::veskar {
namespace {

// The levels differ between the rows, WARNING then OK, so the tests can tell the dots and bars
// apart by colour.
PanelModel samplePanel() {
    PanelModel panel;
    panel.accountLine = "TR-55021 | account data";
    PanelLine daily;
    daily.label = "Daily loss";
    daily.hasLevel = true;
    daily.level = AlertLevel::WARNING;
    daily.status = "WARNING";
    daily.usedFraction = 0.75;
    daily.valueText = "250.00 left";
    daily.detail = "used 750.00 of 1,000.00 (75%)";
    PanelLine drawdown;
    drawdown.label = "Drawdown";
    drawdown.hasLevel = true;
    drawdown.level = AlertLevel::OK;
    drawdown.status = "OK";
    drawdown.usedFraction = 0.1;
    drawdown.valueText = "1,800.00 left";
    drawdown.detail = "floor 48,000.00, intraday trailing, stops at 50,000.00";
    panel.lines = {daily, drawdown};
    panel.totals = "Equity 49,250.00   Balance 49,250.00   Open P&L 0.00";
    panel.resetCountdown = "Resets in 5h 0m";
    return panel;
}

// Every text 15 pixels high regular and 13 small, 7 pixels per character.
TextExtent steadyMetrics(const std::string& text, const FontDescription& font) {
    // Tells the fonts apart by size alone, which fits the dark style's text size of 11 with a
    // small font of 9. At a text size of 10 the regular font would count as small too.
    const bool small = font.size < 11;
    return TextExtent{static_cast<int32_t>(text.size()) * 7, small ? 13 : 15};
}

// A chart without a study library whose drawing callback paints a state the test owns.
class ScCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart = &host.addChart();
        chart->sc().drawingCallback = drawingCallback;
        // The fixture owns the state; the chart holds just a raw pointer to it.
        state = new InstanceState;
        state->panel = samplePanel();
        state->panelStyle = darkPanelStyle();
        state->panelReady = true;
        chart->setPersistentPointer(kStatePointerSlot, state);
        // The callback paints only if this key matches, so setting the pointer alone would leave
        // the chart empty.
        chart->setPersistentInt(kInstanceKeySlot, static_cast<int32_t>(instanceKey()));
    }
    void TearDown() override {
        // The host outlives this function as a member of the fixture, so the slot is cleared
        // before the state is deleted and no dangling pointer remains in the chart.
        chart->setPersistentPointer(kStatePointerSlot, nullptr);
        delete state;
    }

    // The list holds the latest paint: one that draws nothing leaves it empty, even after an
    // earlier one that drew. Read what is needed before painting again.
    const std::vector<sim::DrawOp>& paint() {
        host.paint(*chart);
        return chart->paintOps();
    }

    sim::Host host;
    sim::Chart* chart = nullptr;
    InstanceState* state = nullptr;
};

TEST_F(ScCanvasTest, FontsFollowTheTextSize) {
    struct Case {
        int32_t textSize;
        int32_t small;
    };
    for (const Case& c : {Case{7, 6}, Case{10, 9}, Case{11, 9}, Case{24, 20}}) {
        SCOPED_TRACE(c.textSize);
        // The style is read from the state at each paint, so changing it here is enough and no new
        // chart is needed.
        state->panelStyle.textSize = c.textSize;
        std::set<std::pair<int64_t, int64_t>> fonts;  // size, weight
        std::set<std::pair<int64_t, int64_t>> measured;
        const auto& ops = paint();
        for (size_t i = 0; i < ops.size(); ++i) {
            const sim::DrawOp& op = ops[i];
            if (op.name == "selectFont") {
                // A selectFont entry carries the font name in text, whereas a measurement keeps
                // the measured string there and the name in font.
                EXPECT_EQ(op.text, "Segoe UI");
                EXPECT_EQ(op.ints[2], 0);  // italic
                EXPECT_EQ(op.ints[3], 0);  // underline
                fonts.insert({op.ints[0], op.ints[1]});
            } else if (op.name == "measureTextExtent") {
                EXPECT_EQ(op.font, "Segoe UI");
                measured.insert({op.ints[0], op.ints[1]});
            }
        }
        // Regular (the message style) is not drawn on a row panel.
        const std::set<std::pair<int64_t, int64_t>> drawn = {
            {c.textSize, 600}, {c.small, 400}, {c.small, 600}};
        // Weight 600 is bold and 400 is not. Labels and values use the bold regular size, title
        // and status the bold small one, and the other texts the plain small one.
        EXPECT_EQ(fonts, drawn);
        // The plain regular font is measured although no text is drawn in it here, so this set has
        // one pair more than the set of drawn fonts.
        const std::set<std::pair<int64_t, int64_t>> all = {
            {c.textSize, 400}, {c.textSize, 600}, {c.small, 400}, {c.small, 600}};
        EXPECT_EQ(measured, all);
    }
}

TEST_F(ScCanvasTest, TitleIsBoldSmallAndEveryTextGetsItsState) {
    // At 16 the small font is 14, clearly apart from the regular size, so the title's font below
    // cannot be confused with it.
    state->panelStyle.textSize = 16;
    const auto& ops = paint();
    size_t texts = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].name != "drawTextAt") {
            continue;
        }
        ++texts;
        SCOPED_TRACE(ops[i].text);
        // The checks look back five operations, and the unsigned index would wrap around for an
        // earlier text.
        ASSERT_GE(i, 5u);
        // Each text sets its font, colour, background mode and alignment anew, so it does not
        // depend on what was drawn before it. The measurement has to come ahead of that group, not
        // inside it.
        EXPECT_EQ(ops[i - 5].name, "measureTextExtent");
        EXPECT_EQ(ops[i - 5].text, ops[i].text);
        EXPECT_EQ(ops[i - 4].name, "selectFont");
        EXPECT_EQ(ops[i - 3].name, "setTextColour");
        EXPECT_EQ(ops[i - 2].name, "setBackgroundMode");
        EXPECT_EQ(ops[i - 2].ints, (std::vector<int64_t>{1}));
        EXPECT_EQ(ops[i - 1].name, "setTextAlignment");
        EXPECT_EQ(ops[i - 1].ints, (std::vector<int64_t>{0}));
        if (ops[i].text == "VESKAR") {
            EXPECT_EQ(ops[i - 4].ints[0], 14);
            EXPECT_EQ(ops[i - 4].ints[1], 600);
            EXPECT_EQ(ops[i - 3].ints[0], state->panelStyle.textColour);
        }
    }
    // Two header texts, four for each of the two rows and two in the footer. The count also keeps
    // the loop from passing when nothing is drawn.
    EXPECT_EQ(texts, 12u);
}

TEST_F(ScCanvasTest, DotsAreFilledEllipsesInTheirBox) {
    host.measurer = steadyMetrics;
    const auto& ops = paint();
    std::vector<size_t> ellipses;
    for (size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].name == "drawEllipse") {
            ellipses.push_back(i);
        }
    }
    // One dot in the header and one in each row.
    ASSERT_EQ(ellipses.size(), 3u);
    for (size_t at : ellipses) {
        ASSERT_GE(at, 1u);
        EXPECT_EQ(ops[at - 1].name, "selectPen");
        // The pen is chosen immediately before the ellipse and the old pen and brush come back
        // right after it, so a dot leaves no changed drawing state for what follows.
        EXPECT_EQ(ops[at - 1].ints, (std::vector<int64_t>{5, 0, 1}));
        EXPECT_EQ(ops[at + 1].name, "restorePenAndBrush");
    }
    // Header dot: centre (cl + dotR, top + pad + smallH / 2) = (27, 30), radius 3.
    const PanelStyle& style = state->panelStyle;
    // The box is left, top, right, bottom with the far edges one past the last pixel: 27 - 3 = 24
    // and 30 - 3 = 27, then 27 + 3 + 1 = 31 and 30 + 3 + 1 = 34.
    EXPECT_EQ(ops[ellipses[0]].ints,
              (std::vector<int64_t>{24, 27, 31, 34, 1, style.accentColour, 0}));
    EXPECT_EQ(ops[ellipses[1]].ints[4], 1);
    EXPECT_EQ(ops[ellipses[1]].ints[5], style.warningColour);
    EXPECT_EQ(ops[ellipses[2]].ints[5], style.okColour);
    // A radius of 3 gives 3 + 1 + 3 = 7 pixels, so the dot has a true centre pixel.
    EXPECT_EQ(ops[ellipses[1]].ints[2] - ops[ellipses[1]].ints[0], 7);
}

TEST_F(ScCanvasTest, ClosingCallsComeLastInOrder) {
    chart->areaRight = 1000;
    const auto& ops = paint();
    ASSERT_GE(ops.size(), 5u);
    const std::vector<std::string> tail = {ops[ops.size() - 4].name, ops[ops.size() - 3].name,
                                           ops[ops.size() - 2].name, ops[ops.size() - 1].name};
    EXPECT_EQ(tail, (std::vector<std::string>{"endPaintA", "endPaintB", "endPaintC", "endPaintD"}));
    size_t closing = 0;
    for (const auto& op : ops) {
        // Searching backwards from position 0 can match at the start only, which makes this a
        // prefix test. The count catches a closing call made too early as well, which the look at
        // the last four would not.
        closing += op.name.rfind("endPaint", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(closing, 4u);
    // The first drawing is the frame, placed in the host's chart area.
    EXPECT_EQ(ops.front().name, "measureTextExtent");
    const auto frame = std::find_if(
        ops.begin(), ops.end(), [](const sim::DrawOp& op) { return op.name == "fillRectangle"; });
    ASSERT_NE(frame, ops.end());
    // For a fillRectangle the first four integers are the edges and the fifth is the colour.
    EXPECT_EQ(frame->ints[4], state->panelStyle.lineColour);
}

TEST_F(ScCanvasTest, CornerFromTheState) {
    host.measurer = steadyMetrics;
    chart->areaLeft = 0;
    chart->areaTop = 0;
    chart->areaRight = 800;
    chart->areaBottom = 600;
    state->panelCorner = PanelCorner::BottomRight;
    const auto& ops = paint();
    const auto frame = std::find_if(
        ops.begin(), ops.end(), [](const sim::DrawOp& op) { return op.name == "fillRectangle"; });
    ASSERT_NE(frame, ops.end());
    // The frame ends 12 pixels short of the area on both sides.
    EXPECT_EQ(frame->ints[2], 800 - 12);
    EXPECT_EQ(frame->ints[3], 600 - 12);
    // The same 149 as in the layout tests, because steadyMetrics returns the same heights of 15
    // and 13.
    EXPECT_EQ(frame->ints[3] - frame->ints[1], 149);
}

// The callback has three conditions: a matching key, a state pointer and a ready panel. Each case
// breaks at least one of them and expects not a single operation, not even a closing call.
TEST_F(ScCanvasTest, NothingIsDrawnWithoutAReadyPanelUnderTheRightKey) {
    struct Case {
        const char* name;
        void (*apply)(sim::Chart&, InstanceState&);
    };
    const Case cases[] = {
        {"other key",
         [](sim::Chart& c, InstanceState&) {
             // The pointer is still valid in this case, so nothing but the comparison of the keys
             // can stop the painting.
             c.setPersistentInt(kInstanceKeySlot, static_cast<int32_t>(instanceKey() + 1));
         }},
        {"key never set", [](sim::Chart& c, InstanceState&) { c.clearPersistent(); }},
        {"no state",
         [](sim::Chart& c, InstanceState&) { c.setPersistentPointer(kStatePointerSlot, nullptr); }},
        {"panel not ready", [](sim::Chart&, InstanceState& s) { s.panelReady = false; }},
    };
    // Shows that the untouched fixture does paint; otherwise the empty results below would prove
    // nothing.
    ASSERT_FALSE(paint().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply(*chart, *state);
        EXPECT_TRUE(paint().empty());
        // Puts back whatever the case may have changed. The paint that follows must draw again, so
        // each case starts from a working chart and its empty result comes from its own change.
        state->panelReady = true;
        chart->setPersistentPointer(kStatePointerSlot, state);
        chart->setPersistentInt(kInstanceKeySlot, static_cast<int32_t>(instanceKey()));
        EXPECT_FALSE(paint().empty());
    }
}

// Compares field by field so that a failure names the colour. A field added to PanelStyle has to
// be added here too, or a difference in it goes unnoticed.
void expectSameStyle(const PanelStyle& a, const PanelStyle& b) {
    EXPECT_EQ(a.background, b.background);
    EXPECT_EQ(a.lineColour, b.lineColour);
    EXPECT_EQ(a.textColour, b.textColour);
    EXPECT_EQ(a.mutedColour, b.mutedColour);
    EXPECT_EQ(a.accentColour, b.accentColour);
    EXPECT_EQ(a.okColour, b.okColour);
    EXPECT_EQ(a.warningColour, b.warningColour);
    EXPECT_EQ(a.criticalColour, b.criticalColour);
    EXPECT_EQ(a.breachedColour, b.breachedColour);
    EXPECT_EQ(a.textSize, b.textSize);
}

class PanelStyleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        chart = &host.addChart();
        // The indexes have to match those makePanelStyle reads: 19 is the text size, 20 the theme,
        // and 21 to 24 the OK, warning, critical and breached colours. Critical and breached start
        // out with the same value.
        define(19, kInputKindWholeNumber, 10, 0);
        define(20, kInputKindList, 0, 0);
        define(21, kInputKindColour, 0, 0x76C002);
        define(22, kInputKindColour, 0, 0x54B5F2);
        define(23, kInputKindColour, 0, 0x7171F8);
        define(24, kInputKindColour, 0, 0x7171F8);
    }
    void define(int32_t index, int32_t kind, int32_t intValue, uint32_t colour) {
        // Value initialisation zeroes the members that are not set below, so no definition carries
        // random contents.
        InputDefinition d{};
        d.label = "input";
        d.kind = kind;
        d.intValue = intValue;
        d.colourValue = colour;
        chart->sc().defineInput(&chart->sc(), index, &d);
    }
    // Four different values, none of them a default, so two swapped inputs would be noticed.
    void setLevelColours() {
        chart->setInputColour(21, 0x010203);
        chart->setInputColour(22, 0x040506);
        chart->setInputColour(23, 0x070809);
        chart->setInputColour(24, 0x0A0B0C);
    }

    sim::Host host;
    sim::Chart* chart = nullptr;
};

TEST_F(PanelStyleTest, DefaultsGiveTheDarkPaletteAtTheInputTextSize) {
    const PanelStyle style = makePanelStyle(chart->sc());
    PanelStyle expected = darkPanelStyle();
    // The palette brings its own size of 11 while the input defaults to 10. The two differ, so the
    // comparison also shows that the input wins.
    EXPECT_EQ(expected.textSize, 11);
    expected.textSize = 10;
    expectSameStyle(style, expected);
    EXPECT_EQ(style.okColour, style.accentColour);
    EXPECT_EQ(style.criticalColour, style.breachedColour);
}

TEST_F(PanelStyleTest, DarkThemeTakesOnlyTheLevelColours) {
    setLevelColours();
    // The theme input stays at its default of 0, the dark theme, which is the one that takes the
    // level colours from the inputs.
    chart->setInputInt(19, 24);
    const PanelStyle style = makePanelStyle(chart->sc());
    const PanelStyle dark = darkPanelStyle();
    EXPECT_EQ(style.okColour, 0x010203u);
    EXPECT_EQ(style.warningColour, 0x040506u);
    EXPECT_EQ(style.criticalColour, 0x070809u);
    EXPECT_EQ(style.breachedColour, 0x0A0B0Cu);
    EXPECT_EQ(style.background, dark.background);
    EXPECT_EQ(style.lineColour, dark.lineColour);
    EXPECT_EQ(style.textColour, dark.textColour);
    EXPECT_EQ(style.mutedColour, dark.mutedColour);
    EXPECT_EQ(style.accentColour, dark.accentColour);
    EXPECT_EQ(style.textSize, 24);
}

TEST_F(PanelStyleTest, OtherThemesIgnoreTheColourInputs) {
    setLevelColours();
    chart->setInputInt(19, 7);
    struct Case {
        int32_t theme;
        PanelStyle palette;
    };
    // Theme 5 and -1 are outside the list and give the dark palette, but unlike theme 0 they keep
    // its own level colours. The text size of 7 still comes from the input.
    for (const Case& c :
         {Case{1, lightPanelStyle()}, Case{5, darkPanelStyle()}, Case{-1, darkPanelStyle()}}) {
        SCOPED_TRACE(c.theme);
        chart->setInputInt(20, c.theme);
        PanelStyle expected = c.palette;
        expected.textSize = 7;
        const PanelStyle style = makePanelStyle(chart->sc());
        expectSameStyle(style, expected);
    }
    // Fixed numbers, because the comparison above takes its expected values from the same palette
    // function and would not notice a changed colour.
    EXPECT_EQ(lightPanelStyle().okColour, 0x557A00u);
    EXPECT_EQ(lightPanelStyle().breachedColour, 0x1E1EC8u);
}

#ifdef VESKAR_HAVE_PICTURES

// The panel painted through the host and written as the simulator writes it (Cairo natively,
// GDI and WIC on Windows), read back: its size, frame, background and level colours.
TEST_F(ScCanvasTest, PicturesOfBothThemes) {
    testing::ScratchFolder folder("veskar-panel-");
    struct Case {
        const char* name;
        PanelStyle style;
    };
    const Case cases[] = {{"dark", darkPanelStyle()}, {"light", lightPanelStyle()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->panelStyle = c.style;
        state->panelStyle.textSize = 10;
        // The operations are both the source of the picture and the source of the coordinates
        // checked in it, so the test does not repeat the layout arithmetic.
        const auto& ops = paint();
        const std::string path = testing::utf8Of(folder.path() / (std::string(c.name) + ".png"));
        // The three channels are equal, so the value is the same in whichever order they are
        // stored.
        const uint32_t chartColour = 0x202020;
        std::string error;
        ASSERT_TRUE(sim::renderPaintToPng(ops, 800, 600, chartColour, path, &error)) << error;

        testing::PngImage png;
        ASSERT_TRUE(testing::readPng(path, png));
        EXPECT_EQ(png.width, 800);
        EXPECT_EQ(png.height, 600);

        const auto frame = std::find_if(ops.begin(), ops.end(), [](const sim::DrawOp& op) {
            return op.name == "fillRectangle";
        });
        ASSERT_NE(frame, ops.end());
        const auto left = static_cast<int32_t>(frame->ints[0]);
        const auto top = static_cast<int32_t>(frame->ints[1]);
        const auto right = static_cast<int32_t>(frame->ints[2]);
        const auto bottom = static_cast<int32_t>(frame->ints[3]);
        EXPECT_EQ(png.at(left, top + 5), c.style.lineColour);
        // Right and bottom are exclusive, so the last pixel of the one-pixel border is one less on
        // each axis.
        EXPECT_EQ(png.at(right - 1, bottom - 1), c.style.lineColour);
        // Two pixels in from each edge is past the border and still inside the pad, where no text
        // or bar can cover the background.
        EXPECT_EQ(png.at(left + 2, bottom - 3), c.style.background);
        EXPECT_EQ(png.at(right + 2, bottom + 2), chartColour);

        // Each row's dot is in its level colour at its centre: WARNING, then OK.
        std::vector<uint32_t> dots;
        for (const auto& op : ops) {
            if (op.name == "drawEllipse") {
                // Takes one off the exclusive far edge before halving: a box from 24 to 31 has its
                // centre at (24 + 31 - 1) / 2 = 27.
                const auto cx = static_cast<int32_t>((op.ints[0] + op.ints[2] - 1) / 2);
                const auto cy = static_cast<int32_t>((op.ints[1] + op.ints[3] - 1) / 2);
                dots.push_back(png.at(cx, cy));
            }
        }
        ASSERT_EQ(dots.size(), 3u);
        EXPECT_EQ(dots[0], c.style.accentColour);
        EXPECT_EQ(dots[1], c.style.warningColour);
        EXPECT_EQ(dots[2], c.style.okColour);

        // The daily row's bar is filled in the WARNING colour for 75 % of the track.
        int32_t warningBars = 0;
        for (const auto& op : ops) {
            // The fill of the daily bar is the one rectangle in this colour, since the other row
            // is at OK. The count after the loop confirms that it was found exactly once.
            if (op.name == "fillRectangle" &&
                static_cast<uint32_t>(op.ints[4]) == c.style.warningColour) {
                ++warningBars;
                const auto x = static_cast<int32_t>((op.ints[0] + op.ints[2]) / 2);
                const auto y = static_cast<int32_t>((op.ints[1] + op.ints[3]) / 2);
                EXPECT_EQ(png.at(x, y), c.style.warningColour);
                // The fill covers three quarters of the track, so just past its right edge the
                // remaining track must show in the line colour.
                EXPECT_EQ(png.at(static_cast<int32_t>(op.ints[2]) + 1, y), c.style.lineColour);
            }
        }
        EXPECT_EQ(warningBars, 1);
    }
}

#endif

}  // namespace
}  // namespace korvel::veskar
