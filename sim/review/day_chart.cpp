#include "review/day_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "civil_time.h"
#include "host/picture.h"
#include "host/time_zone.h"
#include "output/output_files.h"
#include "text/number_text.h"
#include "vocabulary.h"

namespace korvel::veskar::sim {

namespace {

// The panel's dark palette, and the breach lines in their outputs' colours.
constexpr uint32_t kBackground = kDarkPalette.background;
constexpr uint32_t kLineColour = kDarkPalette.line;
constexpr uint32_t kTextColour = kDarkPalette.text;
constexpr uint32_t kMutedColour = kDarkPalette.muted;
constexpr uint32_t kAccentColour = kDarkPalette.accent;
constexpr uint32_t kDailyLevelColour = kOutputLooks[kOutputDailyLine].colour;
constexpr uint32_t kFloorColour = kOutputLooks[kOutputFloorLine].colour;

constexpr int64_t kMicrosPerMinute = 60'000'000;
// A first bar or fill at most this long after the reset is drawn from the reset on.
constexpr int64_t kLongestJoinedNight = 30 * kMicrosPerMinute;

FontDescription font(int32_t size, int32_t weight) {
    return FontDescription{"Segoe UI", size, weight, 0, 0};
}

// A round step that cuts span into at most about `parts` pieces.
double niceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    return 10 * power;
}

std::string clockText(HostDateTime utc, const std::string& zoneRule) {
    const int64_t local = unixFromHostDateTime(convertToLocalTime(utc, zoneRule)).value;
    const TimeOfDay t = timeOfDayAt(local);
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour(), t.minute());
    return text;
}

}  // namespace

double DayChartScale::x(HostDateTime t) const {
    if (to <= from) {
        return (left + right) / 2;
    }
    if (t < from) {
        return left;
    }
    return left + (right - left) * static_cast<double>(t - from) / static_cast<double>(to - from);
}

double DayChartScale::y(double money) const {
    return bottom - (bottom - top) * (money - low) / (high - low);
}

std::optional<double> dailyLimitLevel(const DayRecord& day) {
    if (day.dailyLevel == kLevelOff || !day.dailyLimit) {
        return std::nullopt;
    }
    return day.startBalance - *day.dailyLimit;
}

DayChartScale dayChartScale(const DayRecord& day) {
    DayChartScale s;
    s.left = 96;
    s.top = 100;
    s.right = kDayChartWidth - 24;
    s.bottom = kDayChartHeight - 48;
    // From the reset when the day's first own point follows it closely, else from that point:
    // the hours between hold no price, and the left edge stands for them.
    const auto first = std::find_if(day.samples.begin(), day.samples.end(),
                                    [](const DaySample& p) { return !p.atReset; });
    s.from =
        day.samples.empty() ? 0 : (first == day.samples.end() ? day.samples.front() : *first).time;
    s.to = day.samples.empty() ? 0 : day.samples.back().time;
    if (first != day.samples.end() && first != day.samples.begin() &&
        day.samples.front().time < s.from) {
        if (s.from - day.samples.front().time <= kLongestJoinedNight) {
            s.from = day.samples.front().time;
        } else {
            s.gapFrom = day.samples.front().time;
        }
    }
    double low = day.startBalance, high = day.startBalance;
    for (const DaySample& p : day.samples) {
        low = std::min({low, p.equity, p.balance});
        high = std::max({high, p.equity, p.balance});
        if (p.floor) {
            low = std::min(low, *p.floor);
            high = std::max(high, *p.floor);
        }
    }
    if (const std::optional<double> level = dailyLimitLevel(day)) {
        low = std::min(low, *level);
        high = std::max(high, *level);
    }
    const double pad = std::max((high - low) * 0.06, 50.0);
    s.low = low - pad;
    s.high = high + pad;
    return s;
}

std::array<uint32_t, 4> levelColours(const Chart& chart) {
    std::array<uint32_t, 4> colours = {kDarkPalette.ok, kDarkPalette.warning, kDarkPalette.critical,
                                       kDarkPalette.breached};
    const Input inputs[4] = {kInputOkColour, kInputWarningColour, kInputCriticalColour,
                             kInputBreachedColour};
    for (size_t i = 0; i < colours.size(); ++i) {
        if (const int32_t input = chart.inputByLabel(kInputLabels[inputs[i]]); input >= 0) {
            colours[i] = chart.input(input).value.colourValue;
        }
    }
    return colours;
}

namespace {

// An alert's mark: a letter for its rule above a shape for its level (a dot for WARNING, a dot
// in a ring for CRITICAL, a square for BREACHED), so that neither rests on colour alone.
void drawAlertMark(Picture& p, double x, double y, const char* letter, int32_t level,
                   uint32_t colour, const FontDescription& letterFont) {
    if (level >= 3) {
        p.fillRectangle(x - 8, y - 8, x + 8, y + 8, kBackground);
        p.fillRectangle(x - 6, y - 6, x + 6, y + 6, colour);
    } else {
        p.fillEllipse(x - 8, y - 8, x + 8, y + 8, kBackground);
        if (level == 2) {
            p.fillEllipse(x - 8, y - 8, x + 8, y + 8, colour);
            p.fillEllipse(x - 6, y - 6, x + 6, y + 6, kBackground);
        }
        p.fillEllipse(x - 4.5, y - 4.5, x + 4.5, y + 4.5, colour);
    }
    if (letter != nullptr) {
        const TextExtent size = p.measureText(letter, letterFont);
        p.drawText(x - size.width / 2.0, y - 10 - size.height, letter, letterFont, colour);
    }
}

// The targets' moments are marked as alerts are, under the letter T: a raise with the WARNING
// shape and colour (the goal moved away), a reach with the BREACHED shape (the goal met) in the
// OK colour, as the panel shows REACHED.
constexpr const char* kTargetLetter = "T";

struct TargetMarkLook {
    const char* label;
    int32_t shape;  // a level's shape
    uint32_t colour;
};

TargetMarkLook targetMarkLook(TargetMoment moment, const std::array<uint32_t, 4>& colours) {
    return moment == TargetMoment::Reached ? TargetMarkLook{"Target REACHED", 3, colours[0]}
                                           : TargetMarkLook{"Target raised", 1, colours[1]};
}

// A fill's mark at the foot of the plot: an arrow up for a buy, down for a sell, and the
// quantity beside it.
void drawFillMark(Picture& p, double x, double bottom, int32_t side, const std::string& label,
                  const FontDescription& font) {
    const uint32_t colour = side > 0 ? kAccentColour : kFloorColour;
    const double top = bottom - 18, foot = bottom - 4;
    p.line(x, top, x, foot, colour, 1.5);
    const double tip = side > 0 ? top : foot;
    const double back = side > 0 ? tip + 5 : tip - 5;
    p.line(x - 4, back, x, tip, colour, 1.5);
    p.line(x + 4, back, x, tip, colour, 1.5);
    if (!label.empty()) {
        p.drawText(x + 5, top - 2, label, font, colour);
    }
}

// "long 3", "short 1 MNQ".
std::string positionText(const CarriedPosition& position) {
    return std::string(position.quantity > 0 ? "long " : "short ") +
           shortestNumber(std::fabs(position.quantity)) +
           (position.symbol.empty() ? "" : " " + position.symbol);
}

}  // namespace

namespace {

// The fonts of a day picture.
struct DayChartFonts {
    FontDescription title = font(11, 600);
    FontDescription normal = font(9, 400);
    FontDescription letter = font(9, 700);  // of the alerts' rules
    FontDescription small = font(8, 400);   // of the fills' quantities
};

// Account, date and the rules as the panel names them, with the drawdown amount; the day's
// result and the worst level of each rule.
void drawTitle(Picture& p, const DayRecord& day, const DayChartLook& look, const DayChartScale& s,
               const DayChartFonts& fonts) {
    const std::string& account = look.account;
    const std::optional<double>& drawdownAmount = look.drawdownAmount;
    std::string rules = day.dailyLimit ? "daily loss limit " + groupedNumber(*day.dailyLimit, 2)
                                       : std::string("no daily limit");
    if (day.drawdownRule.empty()) {
        rules += ", no drawdown";
    } else {
        rules += ", drawdown " +
                 (drawdownAmount ? groupedNumber(*drawdownAmount, 2) + " " : std::string()) +
                 day.drawdownRule;
    }
    p.drawText(s.left, 10, account + "   " + day.tradeDate, fonts.title, kTextColour);
    const TextExtent titleSize = p.measureText(account + "   " + day.tradeDate, fonts.title);
    const double result = day.endBalance - day.startBalance;
    const std::string outcome =
        std::string(result < -0.005 ? "loss " : "profit ") + groupedNumber(std::fabs(result), 2) +
        "   daily loss " + levelText(day.dailyLevel) + ", drawdown " + levelText(day.drawdownLevel);
    p.drawText(s.left + titleSize.width + 24, 12, outcome, fonts.normal, kTextColour);
    p.drawText(s.left, 33, rules, fonts.normal, kMutedColour);
}

// The legend's first row: the lines, then the fills' arrows.
void drawLineKeys(Picture& p, const DayRecord& day, const DayChartScale& s,
                  const DayChartFonts& fonts) {
    struct Key {
        const char* label;
        uint32_t colour;
    };
    double keyX = s.left;
    for (const Key& k :
         {Key{"Equity", kTextColour}, Key{"Balance", kAccentColour},
          Key{kDailyLineLabel, kDailyLevelColour}, Key{kFloorLineLabel, kFloorColour}}) {
        p.fillRectangle(keyX, 61, keyX + 18, 64, k.colour);
        p.drawText(keyX + 24, 54, k.label, fonts.normal, kMutedColour);
        keyX += 24 + p.measureText(k.label, fonts.normal).width + 24;
    }
    drawFillMark(p, keyX + 2, 72, 1, "", fonts.small);
    drawFillMark(p, keyX + 13, 72, -1, "", fonts.small);
    const bool symbols = std::any_of(day.fills.begin(), day.fills.end(),
                                     [](const DayFill& f) { return !f.symbol.empty(); });
    p.drawText(keyX + 22, 54, symbols ? "buy, sell (quantity, contract)" : "buy, sell (quantity)",
               fonts.normal, kMutedColour);
}

// The legend's second row: the rule letters and level shapes of the alerts, then the targets'
// moments, each only on a day that has one: the letter, then the shape.
void drawMarkKeys(Picture& p, const DayRecord& day, const DayChartScale& s,
                  const std::array<uint32_t, 4>& colours, const DayChartFonts& fonts) {
    double keyX = s.left;
    const char* letters = "Alerts: L daily loss, D drawdown;";
    p.drawText(keyX, 74, letters, fonts.normal, kMutedColour);
    keyX += p.measureText(letters, fonts.normal).width + 16;
    for (const AlertLevel shown :
         {AlertLevel::WARNING, AlertLevel::CRITICAL, AlertLevel::BREACHED}) {
        const char* label = levelName(shown);
        const auto level = static_cast<int32_t>(shown);
        drawAlertMark(p, keyX, 82, nullptr, level, colours[static_cast<size_t>(level)],
                      fonts.letter);
        p.drawText(keyX + 12, 74, label, fonts.normal, kMutedColour);
        keyX += 12 + p.measureText(label, fonts.normal).width + 20;
    }
    for (const TargetMoment moment : {TargetMoment::Raised, TargetMoment::Reached}) {
        if (std::none_of(day.targetMarks.begin(), day.targetMarks.end(),
                         [moment](const DayTargetMark& m) { return m.moment == moment; })) {
            continue;
        }
        const TargetMarkLook mark = targetMarkLook(moment, colours);
        p.drawText(keyX - 8, 74, kTargetLetter, fonts.letter, mark.colour);
        keyX += p.measureText(kTargetLetter, fonts.letter).width + 4;
        drawAlertMark(p, keyX, 82, nullptr, mark.shape, mark.colour, fonts.letter);
        p.drawText(keyX + 12, 74, mark.label, fonts.normal, kMutedColour);
        keyX += 12 + p.measureText(mark.label, fonts.normal).width + 20;
    }
}

// Money axis with grid lines.
void drawMoneyAxis(Picture& p, const DayChartScale& s, const DayChartFonts& fonts) {
    const double step = niceStep(s.high - s.low, 6);
    for (double v = std::ceil(s.low / step) * step; v <= s.high; v += step) {
        const double y = std::round(s.y(v));
        p.fillRectangle(s.left, y, s.right, y + 1, kLineColour);
        const std::string label = groupedNumber(v, 0);
        const TextExtent size = p.measureText(label, fonts.normal);
        p.drawText(s.left - 8 - size.width, y - size.height / 2.0, label, fonts.normal,
                   kMutedColour);
    }
}

// Time axis: wall-clock times of the session's zone at round minutes, the plot's frame, the
// zone's name and, where the plot leaves out the hours after the reset, the break of the axis.
void drawTimeAxis(Picture& p, const DayChartScale& s, const DayChartLook& look,
                  const DayChartFonts& fonts) {
    const std::string& zoneRule = look.zoneRule;
    const int64_t spanMinutes = (s.to - s.from) / kMicrosPerMinute;
    int64_t every = 15;
    for (int64_t m : {15, 30, 60, 120, 180, 240, 360}) {
        every = m;
        if (spanMinutes / m <= 8) {
            break;
        }
    }
    const int64_t offset = convertToLocalTime(s.from, zoneRule) - s.from;
    const int64_t stepMicros = every * kMicrosPerMinute;
    HostDateTime tick =
        floorDiv(s.from + offset + stepMicros - 1, stepMicros) * stepMicros - offset;
    for (; tick <= s.to; tick += stepMicros) {
        const double x = std::round(s.x(tick));
        p.fillRectangle(x, s.top, x + 1, s.bottom, kLineColour);
        const std::string label = clockText(tick, zoneRule);
        const TextExtent size = p.measureText(label, fonts.normal);
        p.drawText(x - size.width / 2.0, s.bottom + 8, label, fonts.normal, kMutedColour);
    }
    p.fillRectangle(s.left, s.bottom, s.right, s.bottom + 1, kMutedColour);
    p.fillRectangle(s.left - 1, s.top, s.left, s.bottom + 1, kMutedColour);
    const std::string zoneLabel = "times in " + look.zoneName;
    const TextExtent zoneSize = p.measureText(zoneLabel, fonts.normal);
    p.drawText(s.right - zoneSize.width, s.bottom + 26, zoneLabel, fonts.normal, kMutedColour);
    if (s.gapFrom) {
        // The axis breaks at its left end: two strokes across it, and what the edge stands for.
        for (const double dx : {2.0, 7.0}) {
            p.line(s.left + dx - 3, s.bottom + 5, s.left + dx + 3, s.bottom - 5, kMutedColour, 1.5);
        }
        p.drawText(s.left, s.bottom + 26,
                   "left edge: the reset at " + clockText(*s.gapFrom, zoneRule) +
                       "; the hours to the first bar or fill are left out",
                   fonts.normal, kMutedColour);
    }
}

// The rules' levels, then balance and equity over them.
void drawDayLines(Picture& p, const DayRecord& day, const DayChartScale& s) {
    if (const std::optional<double> level = dailyLimitLevel(day)) {
        p.line(s.left, s.y(*level), s.right, s.y(*level), kDailyLevelColour, 1.5);
    }
    std::vector<std::pair<double, double>> floor, balance, equity;
    for (const DaySample& sample : day.samples) {
        if (sample.time < s.from) {
            continue;
        }
        const double x = s.x(sample.time);
        if (sample.floor) {
            floor.emplace_back(x, s.y(*sample.floor));
        }
        if (!balance.empty()) {
            balance.emplace_back(x, balance.back().second);  // the balance moves in steps
        }
        balance.emplace_back(x, s.y(sample.balance));
        equity.emplace_back(x, s.y(sample.equity));
    }
    if (floor.size() == 1) {
        floor.emplace_back(s.right, floor.front().second);
    }
    p.polyline(floor, kFloorColour, 1.5);
    p.polyline(balance, kAccentColour, 1.5);
    p.polyline(equity, kTextColour, 1.0);
}

// The fills at the foot with the position carried in above them, the alerts on the equity line
// and the targets' moments on the balance line (the target counts closed trades only).
void drawDayMarks(Picture& p, const DayRecord& day, const DayChartScale& s,
                  const std::array<uint32_t, 4>& colours, const DayChartFonts& fonts) {
    for (const DayFill& f : day.fills) {
        drawFillMark(p, s.x(f.time), s.bottom, f.side,
                     shortestNumber(f.quantity) + (f.symbol.empty() ? "" : " " + f.symbol),
                     fonts.small);
    }
    if (!day.carriedIn.empty()) {
        std::string carried = "carried in: ";
        for (size_t i = 0; i < day.carriedIn.size(); ++i) {
            carried += (i == 0 ? "" : ", ") + positionText(day.carriedIn[i]);
        }
        p.drawText(s.left + 4, s.bottom - 38, carried, fonts.normal, kTextColour);
    }
    for (const DayMark& m : day.marks) {
        const int32_t level = std::clamp(m.level, 0, 3);
        drawAlertMark(p, s.x(m.time), s.y(m.equity), m.rule == 0 ? "L" : "D", level,
                      colours[static_cast<size_t>(level)], fonts.letter);
    }
    for (const DayTargetMark& m : day.targetMarks) {
        const TargetMarkLook mark = targetMarkLook(m.moment, colours);
        drawAlertMark(p, s.x(m.time), s.y(m.balance), kTargetLetter, mark.shape, mark.colour,
                      fonts.letter);
    }
}

}  // namespace

void paintDayChart(Picture& p, const DayRecord& day, const DayChartLook& look) {
    const DayChartScale s = dayChartScale(day);
    const DayChartFonts fonts;
    drawTitle(p, day, look, s, fonts);
    drawLineKeys(p, day, s, fonts);
    drawMarkKeys(p, day, s, look.colours, fonts);
    drawMoneyAxis(p, s, fonts);
    drawTimeAxis(p, s, look, fonts);
    drawDayLines(p, day, s);
    drawDayMarks(p, day, s, look.colours, fonts);
}

namespace {

// Null when this build cannot draw.
std::unique_ptr<Picture> drawDayChart(const DayRecord& day, const DayChartLook& look) {
    std::unique_ptr<Picture> picture =
        Picture::create(kDayChartWidth, kDayChartHeight, kBackground);
    if (picture) {
        paintDayChart(*picture, day, look);
    }
    return picture;
}

}  // namespace

bool writeDayChart(const std::filesystem::path& path, const DayRecord& day,
                   const std::string& account, const std::string& zoneRule,
                   const std::array<uint32_t, 4>& colours, std::string& error,
                   const std::string& zoneName, std::optional<double> drawdownAmount) {
    std::unique_ptr<Picture> picture =
        drawDayChart(day, DayChartLook{account, zoneRule, zoneName, colours, drawdownAmount});
    if (!picture) {
        error = "this build draws no pictures";
        return false;
    }
    return picture->writePng(path.string(), error);
}

std::string dayPictureName(const std::string& tradeDate, const std::string& accountPart) {
    return numberedName(kDayPictures,
                        accountPart.empty() ? tradeDate : accountPart + "-" + tradeDate);
}

int32_t writeDayPictures(const DayReport& report, const Chart& chart,
                         const std::string& accountPart,
                         const std::function<void(const std::string&, const std::string&)>& put) {
    const SessionReset session = sessionResetOf(chart);
    DayChartLook look;
    look.account = report.account();
    look.zoneRule = session.zoneRule;
    look.zoneName = session.zoneName.empty() ? std::string("UTC") : session.zoneName;
    look.colours = levelColours(chart);
    if (const int32_t input = chart.inputByLabel(kInputLabels[kInputDrawdownAmount]); input >= 0) {
        look.drawdownAmount = chart.input(input).value.doubleValue;
    }
    int32_t written = 0;
    for (const DayRecord& day : report.days()) {
        // A day of the study's own (a weekend's reset) with neither bars nor fills shows nothing.
        if (day.samples.empty() || !day.traded) {
            continue;
        }
        std::unique_ptr<Picture> picture = drawDayChart(day, look);
        if (!picture) {
            return 0;  // no drawing in this build: the caller notes it once
        }
        const std::string name = dayPictureName(day.tradeDate, accountPart);
        std::string png;
        std::string error;
        if (!picture->encodePng(png, error)) {
            throw std::runtime_error("cannot write " + name + ": " + error);
        }
        put(name, png);
        ++written;
    }
    return written;
}

}  // namespace korvel::veskar::sim
