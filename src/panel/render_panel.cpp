/*
 * Draws a panel in two passes over one Canvas. The first derives the spacing from the text height,
 * then finds the column widths and the size of the frame, which must be known before a right or
 * bottom corner can be placed. The second draws from top to bottom, handing on the y where the
 * next part starts. Measures and PanelBox carry the numbers from one pass to the other, and no
 * state outlives a call. The size formulas repeat the steps of the drawing functions, so the two
 * must change together.
 */
#include "panel/render_panel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace korvel::veskar {

namespace {

// The flags are bold, then small. A text has to be measured with the same constant it is drawn
// with, or its column comes out too narrow or too wide.
constexpr TextStyle kRegular{false, false};
constexpr TextStyle kBold{true, false};
constexpr TextStyle kSmall{false, true};
constexpr TextStyle kBoldSmall{true, true};

// Pixel sizes worked out once per rendering and read by both passes, so that integer division
// rounds the same way in each.
struct Measures {
    int32_t lineH = 0;
    int32_t smallH = 0;
    int32_t pad = 0;
    int32_t gap = 0;
    int32_t dotR = 0;
    int32_t barW = 0;
    int32_t barH = 0;
    int32_t rowH = 0;
};

// Empty texts are never handed to the canvas.
int32_t textWidth(Canvas& canvas, std::string_view text, TextStyle style) {
    if (text.empty()) {
        return 0;
    }
    int32_t width = 0;
    int32_t height = 0;
    canvas.measureText(text, style, width, height);
    return width;
}

// Has no check for an empty text, unlike textWidth, so callers must pass a real one.
int32_t textHeight(Canvas& canvas, std::string_view text, TextStyle style) {
    int32_t width = 0;
    int32_t height = 0;
    canvas.measureText(text, style, width, height);
    return height;
}

// Everything after the two heights is derived from the floored values, so those come first. With
// lineH 15 and smallH 13: pad is 16 * 3 / 4 = 12, gap 7, dotR 3, barW 105, barH 5 and rowH 3 + 13
// + 15 = 31.
Measures baseMeasures(Canvas& canvas) {
    Measures m;
    // Floors keep a usable layout when the host reports zero sizes.
    m.lineH = std::max(textHeight(canvas, "Ag", kRegular), 8);
    m.smallH = std::max(textHeight(canvas, "Ag", kSmall), 7);
    m.pad = ((m.lineH + 1) * 3) / 4;
    m.gap = std::max(m.lineH / 2, 4);
    m.dotR = std::max(m.lineH / 5, 3);
    m.barW = 7 * m.lineH;
    m.barH = std::max(m.lineH / 3, 4);
    m.rowH = m.gap / 2 + m.smallH + m.lineH;
    return m;
}

void drawLeft(Canvas& canvas, const std::string& text, int32_t x, int32_t y, TextStyle style,
              uint32_t colour) {
    if (text.empty()) {
        return;
    }
    textWidth(canvas, text, style);
    canvas.drawText(text, x, y, style, colour);
}

// Right is the edge the text ends at; the start is found by measuring, so columns of numbers line
// up at their last character.
void drawRight(Canvas& canvas, const std::string& text, int32_t right, int32_t y, TextStyle style,
               uint32_t colour) {
    if (text.empty()) {
        return;
    }
    const int32_t width = textWidth(canvas, text, style);
    canvas.drawText(text, right - width, y, style, colour);
}

// A rule one pixel high: bottom is exclusive, hence y + 1. Callers that go on below it must add
// that pixel themselves.
void fillLine(Canvas& canvas, int32_t left, int32_t right, int32_t y, uint32_t colour) {
    canvas.fillRect(PixelRect{left, y, right, y + 1}, colour);
}

uint32_t levelColour(const PanelStyle& style, AlertLevel level) {
    switch (level) {
        case AlertLevel::WARNING:
            return style.warningColour;
        case AlertLevel::CRITICAL:
            return style.criticalColour;
        case AlertLevel::BREACHED:
            return style.breachedColour;
        case AlertLevel::OK:
        default:
            return style.okColour;
    }
}

// Filled length of a bar: at least 2 pixels so a small use stays visible.
int32_t barFill(int32_t barW, double usedFraction) {
    // The minimum is applied before the cap, so the bar's width has the last word. For barW 105, a
    // use of 0.5 gives 53, 0.001 rounds to 0 and becomes 2, and 1.4 gives 147 and is cut to 105.
    // Capping before the cast also keeps a huge fraction within int32_t.
    double filled = std::round(static_cast<double>(barW) * usedFraction);
    filled = std::max(filled, 2.0);
    filled = std::min(filled, static_cast<double>(barW));
    return static_cast<int32_t>(filled);
}

// Widest text of each column over all rows. The columns are shared, so one long label moves the
// bars of every row.
struct RowColumns {
    int32_t labelW = 0;
    int32_t valueW = 0;
    int32_t detailW = 0;
    int32_t statusW = 0;
};

RowColumns measureRows(Canvas& canvas, const PanelModel& panel) {
    RowColumns c;
    for (const PanelLine& line : panel.lines) {
        c.labelW = std::max(c.labelW, textWidth(canvas, line.label, kBold));
        c.valueW = std::max(c.valueW, textWidth(canvas, line.valueText, kBold));
        c.detailW = std::max(c.detailW, textWidth(canvas, line.detail, kSmall));
    }
    // Every status word of a level or an OFF row counts, so bars line up whatever the rows'
    // levels.
    for (const char* word : kLevelNames) {
        c.statusW = std::max(c.statusW, textWidth(canvas, word, kBoldSmall));
    }
    c.statusW = std::max(c.statusW, textWidth(canvas, kOffStatus, kBoldSmall));
    return c;
}

// cl and cr are the content's left and right edges, y the row's top. The label, dot, status and
// bar are placed from cl, the value from cr, so spare width in a panel widened by another part
// falls between bar and value.
void drawRow(Canvas& canvas, const PanelLine& line, const PanelStyle& style, const Measures& m,
             const RowColumns& c, int32_t cl, int32_t cr, int32_t y) {
    const uint32_t colourOfLevel =
        line.hasLevel ? levelColour(style, line.level) : style.mutedColour;
    const uint32_t colourOfText = line.hasLevel ? style.textColour : style.mutedColour;
    const int32_t dc = cl + c.labelW + 2 * m.gap;
    const int32_t dotX = dc + m.dotR;
    const int32_t statusX = dc + m.gap / 2 + 2 * m.dotR;
    // The distance from cl to bl is the fixed part of rowsW in contentWidth; a change here needs
    // the same change there. With gap 7, dotR 3, labelW 40 and statusW 50, dc is cl + 54 and bl is
    // cl + 54 + 14 + 3 + 6 + 50 = cl + 127.
    const int32_t bl = dc + 2 * m.gap + m.gap / 2 + 2 * m.dotR + c.statusW;
    const int32_t br = bl + m.barW;

    drawLeft(canvas, line.label, cl, y, kBold, colourOfText);
    canvas.fillCircle(dotX, y + m.lineH / 2, m.dotR, colourOfLevel);
    drawLeft(canvas, line.status, statusX, y + (m.lineH - m.smallH) / 2, kBoldSmall, colourOfLevel);
    const int32_t t = y + (m.lineH - m.barH) / 2;
    // The empty track goes first, over the full width; the used part is then painted on top of it.
    canvas.fillRect(PixelRect{bl, t, br, t + m.barH}, style.lineColour);
    // A row without a level fills its bar (in the muted colour) only when it says so, as an open
    // target does; an OFF row's bar is empty.
    if ((line.hasLevel || line.barWithoutLevel) && line.usedFraction > 0) {
        canvas.fillRect(PixelRect{bl, t, bl + barFill(m.barW, line.usedFraction), t + m.barH},
                        colourOfLevel);
    }
    drawRight(canvas, line.valueText, cr, y, kBold, colourOfText);
    drawLeft(canvas, line.detail, bl, y + m.lineH + 1, kSmall, style.mutedColour);
}

// The table of further accounts: name, a dot of the worse level, the money left to the daily
// limit and to the floor, and the target's state when the targets are on.
struct TableColumns {
    int32_t nameW = 0;
    int32_t dailyW = 0;
    int32_t floorW = 0;
    int32_t targetW = 0;
    int32_t sinceW = 0;
    bool targets = false;
    int32_t lines = 0;  // the heading, the accounts and the note
};

constexpr const char* kTableHeads[] = {"Account", "Daily left", "Floor left", "Target"};
constexpr const char* kNoDataText = "no data";

TableColumns measureTable(Canvas& canvas, const PanelModel& panel) {
    TableColumns t;
    // lines stays 0 here, which tableWidth, tableHeight and drawTable take as the sign that there
    // is no table.
    if (panel.accounts.empty() && panel.accountsNote.empty()) {
        return t;
    }
    t.nameW = textWidth(canvas, kTableHeads[0], kSmall);
    t.dailyW = textWidth(canvas, kTableHeads[1], kSmall);
    t.floorW = textWidth(canvas, kTableHeads[2], kSmall);
    for (const AccountRow& row : panel.accounts) {
        t.nameW = std::max(t.nameW, textWidth(canvas, row.name, kSmall));
        // The two choices differ in type, so the result is a temporary string, which the reference
        // keeps alive until the end of the iteration.
        const std::string& daily = row.hasData ? row.dailyLeft : kNoDataText;
        t.dailyW = std::max(t.dailyW, textWidth(canvas, daily, kSmall));
        t.floorW = std::max(t.floorW, textWidth(canvas, row.floorLeft, kSmall));
        t.targetW = std::max(t.targetW, textWidth(canvas, row.target, kSmall));
        t.sinceW = std::max(t.sinceW, textWidth(canvas, row.since, kSmall));
        t.targets = t.targets || !row.target.empty();
    }
    // The heading may widen the column only when some account has a target; otherwise targetW
    // stays 0 and the column takes no room.
    if (t.targets) {
        t.targetW = std::max(t.targetW, textWidth(canvas, kTableHeads[3], kSmall));
    }
    // The heading counts even when there is only a note. Three accounts and a note make 5 lines, a
    // note alone makes 2.
    t.lines =
        1 + static_cast<int32_t>(panel.accounts.size()) + (panel.accountsNote.empty() ? 0 : 1);
    return t;
}

int32_t tableWidth(Canvas& canvas, const PanelModel& panel, const TableColumns& t,
                   const Measures& m) {
    if (t.lines == 0) {
        return 0;
    }
    // The same sum as the x positions in drawTable: up to floorW it equals floorRight - cl, and
    // the two optional columns each bring their own space of two gaps.
    const int32_t columns = t.nameW + 2 * m.gap + 2 * m.dotR + t.dailyW + 2 * m.gap + t.floorW +
                            (t.targetW > 0 ? 2 * m.gap + t.targetW : 0) +
                            (t.sinceW > 0 ? 2 * m.gap + t.sinceW : 0);
    return std::max(columns, textWidth(canvas, panel.accountsNote, kSmall));
}

int32_t tableHeight(const TableColumns& t, const Measures& m) {
    // Matches how far drawTable moves y: a gap, the rule's pixel, another gap, then smallH + 2 for
    // each line. With gap 7, smallH 13 and 5 lines that is 15 + 75 = 90.
    return t.lines == 0 ? 0 : 2 * m.gap + 1 + t.lines * (m.smallH + 2);
}

// Draws the table from y, after a rule line; returns y below it.
int32_t drawTable(Canvas& canvas, const PanelModel& panel, const PanelStyle& style,
                  const Measures& m, const TableColumns& t, int32_t cl, int32_t cr, int32_t y) {
    if (t.lines == 0) {
        return y;
    }
    y += m.gap;
    fillLine(canvas, cl, cr, y, style.lineColour);
    y += 1 + m.gap;
    const int32_t dotX = cl + t.nameW + m.gap + m.dotR;
    const int32_t dailyRight = cl + t.nameW + 2 * m.gap + 2 * m.dotR + t.dailyW;
    const int32_t floorRight = dailyRight + 2 * m.gap + t.floorW;
    const int32_t targetX = floorRight + 2 * m.gap;
    // Without a target column the since text moves left into its place, as tableWidth assumes.
    const int32_t sinceX = t.targetW > 0 ? targetX + t.targetW + 2 * m.gap : targetX;
    drawLeft(canvas, kTableHeads[0], cl, y, kSmall, style.mutedColour);
    drawRight(canvas, kTableHeads[1], dailyRight, y, kSmall, style.mutedColour);
    drawRight(canvas, kTableHeads[2], floorRight, y, kSmall, style.mutedColour);
    if (t.targets) {
        drawLeft(canvas, kTableHeads[3], targetX, y, kSmall, style.mutedColour);
    }
    y += m.smallH + 2;
    for (const AccountRow& row : panel.accounts) {
        // A line at WARNING or worse is drawn in its level's colour.
        const bool marked = row.hasData && row.level >= AlertLevel::WARNING;
        const uint32_t levelOf = row.hasData ? levelColour(style, row.level) : style.mutedColour;
        const uint32_t text = marked ? levelOf : style.textColour;
        drawLeft(canvas, row.name, cl, y, kSmall, text);
        canvas.fillCircle(dotX, y + m.smallH / 2, m.dotR, levelOf);
        if (row.hasData) {
            drawRight(canvas, row.dailyLeft, dailyRight, y, kSmall, text);
            drawRight(canvas, row.floorLeft, floorRight, y, kSmall, text);
            drawLeft(canvas, row.target, targetX, y, kSmall, marked ? text : style.mutedColour);
            drawLeft(canvas, row.since, sinceX, y, kSmall, style.mutedColour);
        } else {
            // Such a row shows its name, a muted dot and this text; its remaining columns stay
            // blank.
            drawRight(canvas, kNoDataText, dailyRight, y, kSmall, style.mutedColour);
        }
        y += m.smallH + 2;
    }
    if (!panel.accountsNote.empty()) {
        drawLeft(canvas, panel.accountsNote, cl, y, kSmall, style.mutedColour);
        y += m.smallH + 2;
    }
    return y;
}

// The panel's size, with the columns it was measured with.
struct PanelBox {
    RowColumns rows;
    TableColumns table;
    int32_t width = 0;
    int32_t height = 0;
};

// The widest of the panel's parts. A message panel shows neither rows nor footer, so they take
// no room.
int32_t contentWidth(Canvas& canvas, const PanelModel& panel, const Measures& m, PanelBox& box) {
    // Besides returning the width, this fills box.rows and box.table for the height and the
    // drawing. For a message box.rows keeps its zeros, which is fine because renderPanel returns
    // before any row is drawn.
    const bool isMessage = !panel.message.empty();
    int32_t rowsW = 0;
    int32_t footerW = 0;
    int32_t notesW = 0;
    if (!isMessage) {
        const RowColumns& c = box.rows = measureRows(canvas, panel);
        if (!panel.lines.empty()) {
            rowsW = c.labelW + 4 * m.gap + m.gap / 2 + 2 * m.dotR + c.statusW +
                    std::max(m.barW + c.valueW + m.gap, c.detailW);
        }
        if (!panel.totals.empty()) {
            footerW = textWidth(canvas, panel.totals, kSmall) + 3 * m.gap +
                      textWidth(canvas, panel.resetCountdown, kSmall);
        }
        for (const std::string& note : panel.notes) {
            notesW = std::max(notesW, textWidth(canvas, note, kSmall));
        }
    }
    // One of the four gaps lies between the dot and the title, the other three keep the title
    // apart from the account line.
    const int32_t headerW = 2 * m.dotR + 4 * m.gap + textWidth(canvas, panel.title, kBoldSmall) +
                            textWidth(canvas, panel.accountLine, kSmall);
    const int32_t messageW = isMessage ? textWidth(canvas, panel.message, kRegular) : 0;
    box.table = measureTable(canvas, panel);
    const int32_t tableW = tableWidth(canvas, panel, box.table, m);
    return std::max({rowsW, headerW, footerW, notesW, messageW, tableW});
}

int32_t panelHeight(const PanelModel& panel, const Measures& m, const TableColumns& table) {
    int32_t height = 0;
    if (!panel.message.empty()) {
        height = 2 * m.pad + 1 + 2 * m.gap + m.smallH + m.lineH;
    } else {
        const auto rows = static_cast<int32_t>(panel.lines.size());
        // Two rows take five gaps: two around the header's rule, one between the rows and two
        // around the footer's rule. The 2 is the pixels of those rules. With pad 12, gap 7, smallH
        // 13 and rowH 31 that makes 24 + 2 + 26 + 35 + 62 = 149, before notes and table.
        height = 2 * m.pad + 2 + 2 * m.smallH + (rows + 3) * m.gap + rows * m.rowH;
        if (!panel.notes.empty()) {
            height += m.gap / 2 + static_cast<int32_t>(panel.notes.size()) * (m.smallH + 2);
        }
    }
    return height + tableHeight(table, m);
}

PanelBox measurePanel(Canvas& canvas, const PanelModel& panel, const Measures& m) {
    PanelBox box;
    // The width must come first: contentWidth fills box.table, which the height on the next line
    // reads.
    box.width = contentWidth(canvas, panel, m, box) + 2 * m.pad;
    box.height = panelHeight(panel, m, box.table);
    return box;
}

// The panel's frame in its corner of the area; an unknown corner is treated as top left.
PixelRect placePanel(const PanelBox& box, const PixelRect& area, PanelCorner corner,
                     const Measures& m) {
    const bool atRight = corner == PanelCorner::TopRight || corner == PanelCorner::BottomRight;
    const bool atBottom = corner == PanelCorner::BottomLeft || corner == PanelCorner::BottomRight;
    // The pad doubles as the distance to the area's edge. In an area ending at 800, a panel 300
    // wide with pad 12 runs from 488 to 788. The size is not fitted to the area, so a larger panel
    // extends past the opposite edge.
    const int32_t left = atRight ? area.right - box.width - m.pad : area.left + m.pad;
    const int32_t top = atBottom ? area.bottom - box.height - m.pad : area.top + m.pad;
    return PixelRect{left, top, left + box.width, top + box.height};
}

// Draws the frame and the header; returns y below the header's rule line.
int32_t drawFrameAndHeader(Canvas& canvas, const PanelModel& panel, const PanelStyle& style,
                           const Measures& m, const PixelRect& frame) {
    const int32_t cl = frame.left + m.pad;
    const int32_t cr = frame.right - m.pad;
    // Filling the whole frame and then all but its outermost pixel leaves a border one pixel wide;
    // the order matters, as the second fill covers the first.
    canvas.fillRect(frame, style.lineColour);
    canvas.fillRect(PixelRect{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1},
                    style.background);
    int32_t y = frame.top + m.pad;
    canvas.fillCircle(cl + m.dotR, y + m.smallH / 2, m.dotR, style.accentColour);
    drawLeft(canvas, panel.title, cl + 2 * m.dotR + m.gap, y, kBoldSmall, style.textColour);
    drawRight(canvas, panel.accountLine, cr, y, kSmall, style.mutedColour);
    y += m.smallH + m.gap;
    fillLine(canvas, cl, cr, y, style.lineColour);
    return y + m.gap + 1;
}

// The totals and the countdown below a rule line from y, then the notes.
void drawFooter(Canvas& canvas, const PanelModel& panel, const PanelStyle& style, const Measures& m,
                int32_t cl, int32_t cr, int32_t y) {
    y += m.gap;
    fillLine(canvas, cl, cr, y, style.lineColour);
    const int32_t f = y + m.gap + 1;
    drawLeft(canvas, panel.totals, cl, f, kSmall, style.mutedColour);
    drawRight(canvas, panel.resetCountdown, cr, f, kSmall, style.textColour);
    if (!panel.notes.empty()) {
        y = f + m.smallH + m.gap / 2;
        for (const std::string& note : panel.notes) {
            drawLeft(canvas, note, cl, y, kSmall, style.mutedColour);
            y += m.smallH + 2;
        }
    }
}

}  // namespace

int32_t fontSizeFor(int32_t textSize, bool small) {
    if (!small) {
        return textSize;
    }
    // Takes 85 percent, rounded to the nearest point: 11 gives (935 + 50) / 100 = 9. The product
    // is made in 64 bits so that a large size cannot overflow, and the result never falls below 6.
    const int64_t scaled = (static_cast<int64_t>(textSize) * 85 + 50) / 100;
    return static_cast<int32_t>(std::max<int64_t>(scaled, 6));
}

void renderPanel(Canvas& canvas, const PanelModel& panel, const PanelStyle& style,
                 const PixelRect& area, PanelCorner corner) {
    const Measures m = baseMeasures(canvas);
    const PanelBox box = measurePanel(canvas, panel, m);
    const PixelRect frame = placePanel(box, area, corner, m);
    const int32_t cl = frame.left + m.pad;
    const int32_t cr = frame.right - m.pad;
    int32_t y = drawFrameAndHeader(canvas, panel, style, m, frame);

    if (!panel.message.empty()) {
        drawLeft(canvas, panel.message, cl, y, kRegular,
                 panel.messageIsWarning ? style.warningColour : style.textColour);
        // The table follows the single message line; there is no footer, just as panelHeight
        // counted.
        drawTable(canvas, panel, style, m, box.table, cl, cr, y + m.lineH);
        return;
    }
    for (size_t i = 0; i < panel.lines.size(); ++i) {
        drawRow(canvas, panel.lines[i], style, m, box.rows, cl, cr, y);
        y += m.rowH;
        // Gaps go only between rows, since the table and the footer each start with a gap of their
        // own.
        if (i + 1 < panel.lines.size()) {
            y += m.gap;
        }
    }
    y = drawTable(canvas, panel, style, m, box.table, cl, cr, y);
    drawFooter(canvas, panel, style, m, cl, cr, y);
}

}  // namespace korvel::veskar
