#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panel/render_panel.h"

namespace korvel::veskar {
namespace {

// Records every canvas operation. Metrics: "Ag" and every other text is 15 pixels high in
// the regular font and 13 in the small one; 7 pixels per character regular, 6 small, one
// more per character when bold. Single texts can be given a fixed width.
class RecordingCanvas : public Canvas {
  public:
    enum class Kind { Rect, Circle, Text, Measure };
    // One entry type serves the four kinds of call; fields that a call does not supply stay zero
    // or empty. For a text, x and y are its left and top; for a circle they are the centre.
    struct Op {
        Kind kind;
        PixelRect rect{};
        int32_t x = 0;
        int32_t y = 0;
        int32_t radius = 0;
        std::string text;
        TextStyle style{};
        uint32_t colour = 0;
    };

    void fillRect(const PixelRect& rect, uint32_t colour) override {
        ops.push_back({Kind::Rect, rect, 0, 0, 0, "", {}, colour});
    }
    void fillCircle(int32_t cx, int32_t cy, int32_t radius, uint32_t colour) override {
        ops.push_back({Kind::Circle, {}, cx, cy, radius, "", {}, colour});
    }
    void drawText(std::string_view text, int32_t x, int32_t y, TextStyle style,
                  uint32_t colour) override {
        ops.push_back({Kind::Text, {}, x, y, 0, std::string(text), style, colour});
    }
    void measureText(std::string_view text, TextStyle style, int32_t& width,
                     int32_t& height) override {
        // Measurements go into the same list as the drawings, so a test can see which measurement
        // came directly before which text.
        ops.push_back({Kind::Measure, {}, 0, 0, 0, std::string(text), style, 0});
        // The lookup uses the text alone, so a fixed width holds for whatever style the text is
        // measured in, while the height still follows the font.
        const auto fixed = fixedWidths.find(std::string(text));
        const auto chars = static_cast<int32_t>(text.size());
        // "VESKAR" in bold small comes to 6 x 6 + 6 = 42 pixels, and "1,500.00 left" in bold
        // regular to 13 x 7 + 13 = 104.
        width = fixed != fixedWidths.end()
                    ? fixed->second
                    : chars * (style.small ? 6 : 7) + (style.bold ? chars : 0);
        height = style.small ? smallHeight : regularHeight;
    }

    // Returns copies in call order, so index n is the nth call of that kind. The tests rely on
    // this when they address a rectangle or dot by its position in the drawing sequence.
    std::vector<Op> of(Kind kind) const {
        std::vector<Op> out;
        for (const Op& op : ops) {
            if (op.kind == kind) {
                out.push_back(op);
            }
        }
        return out;
    }
    // The drawing of a text; fails the test when it is not drawn exactly once.
    Op text(const std::string& wanted) const {
        std::vector<Op> found;
        for (const Op& op : of(Kind::Text)) {
            if (op.text == wanted) {
                found.push_back(op);
            }
        }
        EXPECT_EQ(found.size(), 1u) << wanted;
        // ASSERT cannot be used in a function that returns a value. A missing text is therefore
        // reported above, and a blank entry at 0,0 lets the caller's remaining checks run instead
        // of reading from an empty vector.
        return found.empty() ? Op{Kind::Text, {}, 0, 0, 0, "", {}, 0} : found.front();
    }
    bool drew(const std::string& wanted) const {
        for (const Op& op : of(Kind::Text)) {
            if (op.text == wanted) {
                return true;
            }
        }
        return false;
    }

    std::vector<Op> ops;
    std::map<std::string, int32_t> fixedWidths;
    // Tests set the two heights to zero or below to reach the smallest sizes the layout accepts.
    int32_t regularHeight = 15;
    int32_t smallHeight = 13;
};

using Kind = RecordingCanvas::Kind;

// Left, top, right, bottom. Right and bottom are exclusive: a frame from 12 to 471 is 459 pixels
// wide.
constexpr PixelRect kArea{0, 0, 800, 600};

PanelLine row(const char* label, bool hasLevel, AlertLevel level, const char* status,
              double fraction, const char* value, const char* detail) {
    PanelLine line;
    line.label = label;
    line.hasLevel = hasLevel;
    line.level = level;
    line.status = status;
    line.usedFraction = fraction;
    line.valueText = value;
    line.detail = detail;
    return line;
}

// The sample most tests start from. Its strings are part of the arithmetic: the first row's detail
// has 29 characters, which at 6 pixels gives the 174 of the worked example, and the 54 characters
// of the totals make the footer the widest part of the panel.
PanelModel rowPanel() {
    PanelModel panel;
    panel.accountLine = "TR-55021 | account data";
    panel.lines.push_back(row("Daily loss", true, AlertLevel::OK, "OK", 0.25, "750.00 left",
                              "used 250.00 of 1,000.00 (25%)"));
    panel.lines.push_back(row("Drawdown", true, AlertLevel::WARNING, "WARNING", 0.75,
                              "1,500.00 left", "floor 48,000.00, static"));
    panel.totals = "Equity 49,750.50   Balance 49,800.00   Open P&L -49.50";
    panel.resetCountdown = "Resets in 2h 1m";
    return panel;
}

// Critical and breached share one colour in the dark palette, so a mix-up of the two would pass
// unnoticed without the change made here.
PanelStyle testStyle() {
    PanelStyle style = darkPanelStyle();
    style.criticalColour = 0xC0C0C0;  // distinct from breached for the colour checks
    return style;
}

// Relies on the frame being the first rectangle drawn. Without any rectangle the result is an
// empty rect, so the caller's comparison fails instead of crashing.
PixelRect frameOf(const RecordingCanvas& canvas) {
    const auto rects = canvas.of(Kind::Rect);
    return rects.empty() ? PixelRect{} : rects.front().rect;
}

// The checks are non-fatal, so a wrong rect reports each side that differs. A failure points at
// these lines and not at the caller, which is why the calls inside loops run under a SCOPED_TRACE.
void expectRect(const PixelRect& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(RenderPanelTest, FontSizes) {
    struct Case {
        int32_t textSize;
        int32_t regular;
        int32_t small;
    };
    // The small font is not a fixed number of pixels below the regular one: it is one smaller at 7
    // and 10, two smaller at 11 and 16, and four smaller at 24.
    const Case cases[] = {{7, 7, 6}, {10, 10, 9}, {11, 11, 9}, {16, 16, 14}, {24, 24, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textSize);
        EXPECT_EQ(fontSizeFor(c.textSize, false), c.regular);
        EXPECT_EQ(fontSizeFor(c.textSize, true), c.small);
    }
}

// lineH 15, smallH 13: pad 12, gap 7, dotR 3, barW 105, barH 5, rowH 31.
// Widths: labelW 80, valueW 104, detailW 174, statusW 56 ("BREACHED" bold small);
// rowsW 389, headerW 214, footerW 324 + 21 + 90 = 435, so W = 459 and H = 149.
TEST(RenderPanelTest, WorkedExampleRowPanel) {
    RecordingCanvas canvas;
    const PanelStyle style = testStyle();
    renderPanel(canvas, rowPanel(), style, kArea, PanelCorner::TopLeft);

    const auto rects = canvas.of(Kind::Rect);
    ASSERT_GE(rects.size(), 4u);
    // The frame keeps a margin of 12 to the area, so it runs from 12 to 12 + 459 = 471 and from 12
    // to 12 + 149 = 161.
    expectRect(rects[0].rect, 12, 12, 471, 161);
    EXPECT_EQ(rects[0].colour, style.lineColour);
    // The border is not stroked. The whole frame is filled in the line colour and the background
    // is filled over it one pixel further in, so swapping the two fills would hide the background.
    expectRect(rects[1].rect, 13, 13, 470, 160);
    EXPECT_EQ(rects[1].colour, style.background);
    const int32_t top = 12;
    // Left and right edge of the content: the frame edges 12 and 471 moved inwards by the pad of
    // 12.
    const int32_t cl = 24;
    const int32_t cr = 459;

    // Header.
    const auto circles = canvas.of(Kind::Circle);
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(circles[0].x, cl + 3);
    EXPECT_EQ(circles[0].y, top + 12 + 6);
    EXPECT_EQ(circles[0].radius, 3);
    EXPECT_EQ(circles[0].colour, style.accentColour);
    const auto title = canvas.text("VESKAR");
    // The title follows the dot's diameter of 6 and one gap of 7.
    EXPECT_EQ(title.x, cl + 6 + 7);
    EXPECT_EQ(title.y - top, 12);
    EXPECT_TRUE(title.style.bold && title.style.small);
    EXPECT_EQ(title.colour, style.textColour);
    const auto account = canvas.text("TR-55021 | account data");
    // The account line is right-aligned: 23 characters at 6 pixels make 138, counted back from the
    // right content edge.
    EXPECT_EQ(account.x, cr - 138);
    EXPECT_EQ(account.y - top, 12);
    EXPECT_EQ(account.colour, style.mutedColour);
    // Pad 12, small text 13 and gap 7 put the separator at 32. It is one pixel high, and another
    // gap after it starts the first row at 40.
    expectRect(rects[2].rect, cl, top + 32, cr, top + 33);
    EXPECT_EQ(rects[2].colour, style.lineColour);

    // Rows: dot column 118, status at 127, bar from 197 to 302.
    const auto label1 = canvas.text("Daily loss");
    EXPECT_EQ(label1.x, cl);
    EXPECT_EQ(label1.y - top, 40);
    EXPECT_TRUE(label1.style.bold && !label1.style.small);
    const auto label2 = canvas.text("Drawdown");
    // One row height and one gap below the first row: 40 + 31 + 7 = 78.
    EXPECT_EQ(label2.y - top, 78);
    // The dot column starts two gaps after the widest label, 24 + 80 + 14 = 118, and the centre
    // lies one radius further right.
    EXPECT_EQ(circles[1].x, 121);
    EXPECT_EQ(circles[1].y, top + 40 + 7);
    EXPECT_EQ(circles[1].colour, style.okColour);
    EXPECT_EQ(circles[2].y, top + 78 + 7);
    EXPECT_EQ(circles[2].colour, style.warningColour);
    const auto status = canvas.text("WARNING");
    EXPECT_EQ(status.x, 127);
    // The small status word is centred on the regular label line: (15 - 13) / 2 = 1.
    EXPECT_EQ(status.y - top, 78 + 1);
    EXPECT_EQ(status.colour, style.warningColour);
    // The bar starts two gaps after the status column, 127 + 56 + 14 = 197. The column is sized
    // for "BREACHED" even though neither row shows that word. Vertically the bar is centred too,
    // (15 - 5) / 2 = 5.
    expectRect(rects[3].rect, 197, top + 40 + 5, 302, top + 40 + 10);
    EXPECT_EQ(rects[3].colour, style.lineColour);
    expectRect(rects[4].rect, 197, top + 45, 197 + 26, top + 50);  // 26.25 -> 26
    EXPECT_EQ(rects[4].colour, style.okColour);
    // Each row contributes a track and then a fill, so index 5 is the second track and index 6 its
    // fill.
    expectRect(rects[6].rect, 197, top + 83, 197 + 79, top + 88);  // 78.75 -> 79
    EXPECT_EQ(rects[6].colour, style.warningColour);
    const auto value = canvas.text("1,500.00 left");
    EXPECT_EQ(value.x, cr - 104);
    EXPECT_EQ(value.y - top, 78);
    EXPECT_EQ(value.colour, style.textColour);
    const auto detail = canvas.text("used 250.00 of 1,000.00 (25%)");
    EXPECT_EQ(detail.x, 197);
    EXPECT_EQ(detail.y - top, 40 + 16);
    EXPECT_EQ(detail.colour, style.mutedColour);

    // Footer.
    ASSERT_EQ(rects.size(), 8u);
    // The second row ends at 78 + 31 = 109, and a gap of 7 puts the footer line at 116.
    expectRect(rects[7].rect, cl, top + 116, cr, top + 117);
    const auto totals = canvas.text("Equity 49,750.50   Balance 49,800.00   Open P&L -49.50");
    EXPECT_EQ(totals.x, cl);
    // Line, 1 pixel, gap 7: 116 + 1 + 7 = 124. Adding the small text height of 13 and the pad of
    // 12 gives the panel height of 149.
    EXPECT_EQ(totals.y - top, 124);
    EXPECT_EQ(totals.colour, style.mutedColour);
    const auto countdown = canvas.text("Resets in 2h 1m");
    EXPECT_EQ(countdown.x, cr - 90);
    EXPECT_EQ(countdown.y - top, 124);
    EXPECT_EQ(countdown.colour, style.textColour);
}

TEST(RenderPanelTest, RowPartsComeInDrawingOrder) {
    RecordingCanvas canvas;
    PanelModel panel = rowPanel();
    // One row is enough here, since a second would just repeat the same seven entries.
    panel.lines.resize(1);
    renderPanel(canvas, panel, testStyle(), kArea, PanelCorner::TopLeft);
    // Flattens the recorded calls into one readable sequence. Measurements match none of the
    // branches and drop out, so this test fixes the order of drawings and leaves the order of
    // measuring open.
    std::vector<std::string> order;
    for (const auto& op : canvas.ops) {
        if (op.kind == Kind::Text) {
            order.push_back(op.text);
        } else if (op.kind == Kind::Circle) {
            order.push_back("dot");
        } else if (op.kind == Kind::Rect) {
            order.push_back("rect");
        }
    }
    const std::vector<std::string> expected = {
        "rect",
        "rect",
        "dot",
        "VESKAR",
        "TR-55021 | account data",
        "rect",
        "Daily loss",
        "dot",
        "OK",
        "rect",
        "rect",
        "750.00 left",
        "used 250.00 of 1,000.00 (25%)",
        "rect",
        "Equity 49,750.50   Balance 49,800.00   Open P&L -49.50",
        "Resets in 2h 1m"};
    EXPECT_EQ(order, expected);
}

TEST(RenderPanelTest, EveryTextIsMeasuredRightBeforeItIsDrawn) {
    RecordingCanvas canvas;
    PanelModel panel = rowPanel();
    // The note adds the thirteenth text: two in the header, four in each of the two rows, two in
    // the footer and one note.
    panel.notes = {"a note"};
    renderPanel(canvas, panel, testStyle(), kArea, PanelCorner::TopLeft);
    size_t texts = 0;
    for (size_t i = 0; i < canvas.ops.size(); ++i) {
        const auto& op = canvas.ops[i];
        if (op.kind != Kind::Text) {
            continue;
        }
        ++texts;
        SCOPED_TRACE(op.text);
        // Stops the test before i - 1 would wrap around for an unsigned zero.
        ASSERT_GT(i, 0u);
        const auto& before = canvas.ops[i - 1];
        EXPECT_EQ(before.kind, Kind::Measure);
        EXPECT_EQ(before.text, op.text);
        // The style must match as well as the text, because the same text has another width in
        // another style and a right-aligned one would then land in the wrong place.
        EXPECT_EQ(before.style.bold, op.style.bold);
        EXPECT_EQ(before.style.small, op.style.small);
    }
    EXPECT_EQ(texts, 13u);
}

TEST(RenderPanelTest, MessagePanel) {
    RecordingCanvas canvas;
    const PanelStyle style = testStyle();
    const PanelModel panel = buildMessagePanel("TR-55021", "Waiting for the balance.", true);
    renderPanel(canvas, panel, style, kArea, PanelCorner::TopLeft);

    const PixelRect frame = frameOf(canvas);
    // Two pads of 12, the header text 13, the separator 1, two gaps of 7 and one regular line of
    // 15 add up to 67.
    EXPECT_EQ(frame.bottom - frame.top, 67);
    // headerW 76 + 48 = 124 against the message's 24 x 7 = 168.
    EXPECT_EQ(frame.right - frame.left, 168 + 24);
    const auto message = canvas.text("Waiting for the balance.");
    EXPECT_EQ(message.x, 24);
    // The message takes the place where the first row of a row panel would start.
    EXPECT_EQ(message.y, 12 + 40);
    EXPECT_FALSE(message.style.bold || message.style.small);
    EXPECT_EQ(message.colour, style.warningColour);

    RecordingCanvas plain;
    renderPanel(plain, buildMessagePanel("A", "Waiting.", false), style, kArea,
                PanelCorner::TopLeft);
    EXPECT_EQ(plain.text("Waiting.").colour, style.textColour);
}

TEST(RenderPanelTest, MessagePanelIgnoresRowsFooterAndNotes) {
    const PanelStyle style = testStyle();
    const PanelModel bare = buildMessagePanel("TR-55021", "Check the settings.", true);
    PanelModel loaded = rowPanel();
    // A non-empty message takes precedence over the rows, so copying it into a full model must
    // give the same picture as the bare message panel. The account line is copied too because the
    // header is still drawn.
    loaded.message = bare.message;
    loaded.messageIsWarning = true;
    loaded.accountLine = bare.accountLine;
    loaded.notes = {"a very long note that would widen the panel if it were counted"};

    RecordingCanvas a;
    RecordingCanvas b;
    // In the bottom right corner the frame's left and top depend on its size, so counting the note
    // or the rows would shift the texts and not just the far edges.
    renderPanel(a, bare, style, kArea, PanelCorner::BottomRight);
    renderPanel(b, loaded, style, kArea, PanelCorner::BottomRight);
    auto drawn = [](const RecordingCanvas& c) {
        std::vector<std::string> out;
        for (const auto& op : c.ops) {
            // The two runs may measure different texts as long as they draw the same ones. The
            // strings compare kind, text and position, but not colour, style or radius.
            if (op.kind == Kind::Measure) {
                continue;
            }
            out.push_back(std::to_string(static_cast<int>(op.kind)) + " " + op.text + " " +
                          std::to_string(op.x) + "," + std::to_string(op.y) + " " +
                          std::to_string(op.rect.left) + "," + std::to_string(op.rect.top) + "," +
                          std::to_string(op.rect.right) + "," + std::to_string(op.rect.bottom));
        }
        return out;
    };
    EXPECT_EQ(drawn(a), drawn(b));
    EXPECT_FALSE(b.drew("Daily loss"));
}

// Both footer texts and the row details are empty here, yet the height is still 149: the space for
// them is reserved whether or not they are filled.
TEST(RenderPanelTest, Corners) {
    // W = 300: headerW = 6 + 28 + 42 + 200 = 276 is the widest content; H = 149.
    PanelModel panel;
    panel.accountLine = "ACCOUNT";
    panel.lines.push_back(row("A", true, AlertLevel::OK, "OK", 0, "", ""));
    panel.lines.push_back(row("B", true, AlertLevel::OK, "OK", 0, "", ""));
    struct Case {
        int32_t corner;
        PixelRect expected;
    };
    const Case cases[] = {
        {0, {12, 12, 312, 161}},   {1, {488, 12, 788, 161}}, {2, {12, 439, 312, 588}},
        {3, {488, 439, 788, 588}}, {7, {12, 12, 312, 161}},  {-1, {12, 12, 312, 161}},
    };
    // For corner 3 the right edge is 800 - 12 = 788 and the left 788 - 300 = 488; the bottom is
    // 600 - 12 = 588 and the top 588 - 149 = 439. The values 7 and -1 name no corner and fall back
    // to the top left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        RecordingCanvas canvas;
        canvas.fixedWidths["ACCOUNT"] = 200;
        renderPanel(canvas, panel, testStyle(), kArea, static_cast<PanelCorner>(c.corner));
        const PixelRect frame = frameOf(canvas);
        expectRect(frame, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }

    // An area that does not start at zero shows that the offsets count: 900 - 12 = 888 on the
    // right and 650 - 12 = 638 at the bottom.
    RecordingCanvas shifted;
    shifted.fixedWidths["ACCOUNT"] = 200;
    renderPanel(shifted, panel, testStyle(), PixelRect{100, 50, 900, 650},
                PanelCorner::BottomRight);
    expectRect(frameOf(shifted), 588, 489, 888, 638);
}

TEST(RenderPanelTest, BarFillsAndLevelColours) {
    const PanelStyle style = testStyle();
    struct Case {
        bool hasLevel;
        AlertLevel level;
        double fraction;
        int32_t fill;  // 0: only the track
        uint32_t levelColour;
    };
    // The fill is the fraction of 105 pixels, rounded half up and kept between 2 and 105 once the
    // fraction is positive. So 0.001 still shows 2 pixels and 4.0 stops at the full track. Zero, a
    // negative fraction or a row without a level leaves the bare track, and an unknown level value
    // takes the OK colour.
    const Case cases[] = {
        {true, AlertLevel::OK, 0.001, 2, style.okColour},
        {true, AlertLevel::OK, 0.01, 2, style.okColour},              // 1.05 -> 1, raised to 2
        {true, AlertLevel::WARNING, 0.5, 53, style.warningColour},    // 52.5 -> 53
        {true, AlertLevel::CRITICAL, 0.9, 95, style.criticalColour},  // 94.5 -> 95
        {true, AlertLevel::BREACHED, 1.0, 105, style.breachedColour},
        {true, AlertLevel::BREACHED, 4.0, 105, style.breachedColour},
        {true, static_cast<AlertLevel>(9), 0.5, 53, style.okColour},
        {true, AlertLevel::OK, 0, 0, style.okColour},
        {true, AlertLevel::OK, -0.5, 0, style.okColour},
        {false, AlertLevel::BREACHED, 0.5, 0, style.mutedColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        PanelModel panel;
        panel.lines.push_back(
            row("Daily loss", c.hasLevel, c.level, "STATE", c.fraction, "value", "detail"));
        RecordingCanvas canvas;
        renderPanel(canvas, panel, style, kArea, PanelCorner::TopLeft);
        const auto rects = canvas.of(Kind::Rect);
        // frame, inset, separator, track, [fill], footer line
        ASSERT_EQ(rects.size(), c.fill > 0 ? 6u : 5u);
        const PixelRect track = rects[3].rect;
        EXPECT_EQ(track.right - track.left, 105);
        if (c.fill > 0) {
            EXPECT_EQ(rects[4].rect.left, track.left);
            EXPECT_EQ(rects[4].rect.right - rects[4].rect.left, c.fill);
            EXPECT_EQ(rects[4].colour, c.levelColour);
        }
        const auto circles = canvas.of(Kind::Circle);
        ASSERT_EQ(circles.size(), 2u);
        // Index 0 is the header dot, so the row's own dot is index 1.
        EXPECT_EQ(circles[1].colour, c.levelColour);
        EXPECT_EQ(canvas.text("STATE").colour, c.levelColour);
        const uint32_t textColour = c.hasLevel ? style.textColour : style.mutedColour;
        EXPECT_EQ(canvas.text("Daily loss").colour, textColour);
        EXPECT_EQ(canvas.text("value").colour, textColour);
        EXPECT_EQ(canvas.text("detail").colour, style.mutedColour);
    }
}

TEST(RenderPanelTest, BarsDoNotMoveWithTheStatusWord) {
    std::vector<int32_t> barLefts;
    std::vector<int32_t> widths;
    // The three words differ in length, 2, 8 and 3 characters. The bar may still not move, because
    // the status column is reserved at the width of "BREACHED", 8 x 7 = 56.
    for (const char* status : {"OK", "BREACHED", "OFF"}) {
        PanelModel panel = rowPanel();
        panel.lines[0].status = status;
        RecordingCanvas canvas;
        renderPanel(canvas, panel, testStyle(), kArea, PanelCorner::TopLeft);
        barLefts.push_back(canvas.of(Kind::Rect)[3].rect.left);
        // Stores the right edge. The frames share the left edge of 12, so equal right edges mean
        // equal widths.
        widths.push_back(frameOf(canvas).right);
    }
    EXPECT_EQ(barLefts, (std::vector<int32_t>{197, 197, 197}));
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(widths[0], widths[2]);
}

TEST(RenderPanelTest, NotesUnderTheFooter) {
    PanelModel panel = rowPanel();
    panel.notes = {"first note", "", "third note"};
    RecordingCanvas canvas;
    renderPanel(canvas, panel, testStyle(), kArea, PanelCorner::TopLeft);
    const PixelRect frame = frameOf(canvas);
    // The notes add one offset of 3 and then 15 pixels per note, 149 + 3 + 45 = 197. The empty one
    // in the middle keeps its place.
    EXPECT_EQ(frame.bottom - frame.top, 149 + 3 + 3 * 15);
    const auto first = canvas.text("first note");
    EXPECT_EQ(first.x, 24);
    EXPECT_EQ(first.y - frame.top, 124 + 13 + 3);
    EXPECT_TRUE(first.style.small && !first.style.bold);
    // Two steps of 15 below the first note at 140, so the empty note is skipped in drawing but not
    // in spacing.
    EXPECT_EQ(canvas.text("third note").y - frame.top, 140 + 30);
}

// The further accounts' table sits between the rows and the footer (after the message on a
// message panel), inside the frame in every corner and both themes; a line at WARNING or worse
// is drawn in its level's colour, one without data says so; without accounts nothing changes.
TEST(RenderPanelTest, AccountsTableBetweenRowsAndFooter) {
    const auto account = [](const char* name, bool data, AlertLevel level, const char* daily,
                            const char* floor) {
        AccountRow r;
        r.name = name;
        r.hasData = data;
        r.level = level;
        r.dailyLeft = daily;
        r.floorLeft = floor;
        return r;
    };
    for (const bool message : {false, true}) {
        for (const PanelStyle& style : {darkPanelStyle(), lightPanelStyle()}) {
            for (int32_t corner = 0; corner < 4; ++corner) {
                SCOPED_TRACE(std::to_string(corner) + (message ? " message" : " rows"));
                PanelModel panel =
                    message ? buildMessagePanel("OWN", "a message", true) : rowPanel();
                RecordingCanvas plain;
                renderPanel(plain, panel, style, kArea, static_cast<PanelCorner>(corner));
                panel.accounts = {
                    account("COPY-A", true, AlertLevel::OK, "1,000.00", "2,000.00"),
                    account("COPY-B", true, AlertLevel::CRITICAL, "80.00", "1,100.00"),
                    account("GHOST", false, AlertLevel::OK, "", "")};
                panel.accountsNote = "+1 accounts not watched (at most 20)";
                RecordingCanvas canvas;
                renderPanel(canvas, panel, style, kArea, static_cast<PanelCorner>(corner));
                const PixelRect frame = frameOf(canvas);
                const PixelRect before = frameOf(plain);
                // Five lines (heading, three accounts, the note) and the rule above them.
                EXPECT_EQ((frame.bottom - frame.top) - (before.bottom - before.top),
                          2 * 7 + 1 + 5 * (13 + 2));
                for (const auto& op : canvas.of(Kind::Text)) {
                    EXPECT_GE(op.x, frame.left) << op.text;
                    EXPECT_LT(op.y, frame.bottom) << op.text;
                    EXPECT_GE(op.y, frame.top) << op.text;
                }
                EXPECT_EQ(canvas.text("COPY-A").colour, style.textColour);
                EXPECT_EQ(canvas.text("COPY-B").colour, style.criticalColour);
                EXPECT_EQ(canvas.text("80.00").colour, style.criticalColour);
                EXPECT_EQ(canvas.text("no data").colour, style.mutedColour);
                EXPECT_GT(canvas.text("COPY-B").y, canvas.text("COPY-A").y);
                if (!message) {
                    EXPECT_LT(canvas.text("Drawdown").y, canvas.text("Account").y);
                    EXPECT_GT(canvas.text(panel.totals).y,
                              canvas.text("+1 accounts not watched (at most 20)").y);
                } else {
                    EXPECT_GT(canvas.text("Account").y, canvas.text("a message").y);
                }
            }
        }
    }
}

TEST(RenderPanelTest, EmptyTextsAreNeitherMeasuredNorDrawn) {
    PanelModel panel = rowPanel();
    panel.accountLine.clear();
    panel.lines[0] = row("Daily loss", false, AlertLevel::OK, "OFF", 0, "", "");
    panel.totals.clear();
    panel.notes = {""};
    RecordingCanvas canvas;
    renderPanel(canvas, panel, testStyle(), kArea, PanelCorner::TopLeft);
    for (const auto& op : canvas.ops) {
        if (op.kind == Kind::Text || op.kind == Kind::Measure) {
            EXPECT_FALSE(op.text.empty());
        }
    }
    // Positions of the other elements stay where they are.
    const PixelRect frame = frameOf(canvas);
    EXPECT_EQ(canvas.text("Drawdown").y - frame.top, 78);
    EXPECT_EQ(canvas.text("Resets in 2h 1m").y - frame.top, 124);
    // Even a single empty note takes its offset and its line, so the panel grows by 3 + 15.
    EXPECT_EQ(frame.bottom - frame.top, 149 + 3 + 15);
}

TEST(RenderPanelTest, HeightsBelowTheFloorsAreRaised) {
    // Floors: lineH 8, smallH 7, so pad 6, gap 4, dotR 3, barH 4, rowH 17.
    struct Case {
        int32_t regular;
        int32_t small;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 3}, Case{-4, -4}}) {
        SCOPED_TRACE(c.regular);
        RecordingCanvas rows;
        rows.regularHeight = c.regular;
        rows.smallHeight = c.small;
        renderPanel(rows, rowPanel(), testStyle(), kArea, PanelCorner::TopLeft);
        const PixelRect frame = frameOf(rows);
        // The margin to the area shrinks along with the pad, from 12 to 6.
        EXPECT_EQ(frame.top, 6);
        // Two pads, two separator lines, two small texts, five gaps and two rows: 12 + 2 + 14 + 20
        // + 34 = 82.
        EXPECT_EQ(frame.bottom - frame.top, 12 + 2 + 14 + 5 * 4 + 2 * 17);
        EXPECT_EQ(rows.text("Drawdown").y - frame.top, 6 + 7 + 4 + 5 + 17 + 4);

        RecordingCanvas message;
        message.regularHeight = c.regular;
        message.smallHeight = c.small;
        renderPanel(message, buildMessagePanel("", "M", false), testStyle(), kArea,
                    PanelCorner::TopLeft);
        const PixelRect box = frameOf(message);
        // Two pads, one separator, two gaps of 4, the small header line and the regular message
        // line: 36 pixels.
        EXPECT_EQ(box.bottom - box.top, 12 + 1 + 8 + 7 + 8);
    }
}

}  // namespace
}  // namespace korvel::veskar
