/*
 * Prints the closing account of a replay, one block of lines per chart, to a stream. printSummary
 * takes what is left to the limits from the chart's last outputs, hands the targets to printTarget
 * and ends with the panel's lines. Values that may be absent pass through money or price, which
 * put a word or a dash in their place.
 */
#include "review/summary.h"

#include <cmath>

#include "text/number_text.h"

namespace korvel::veskar::sim {

namespace {

// Two decimals with grouped digits; an absent value shows as "-", so it can't be mistaken for
// 0.00.
std::string money(const std::optional<double>& value) {
    return value ? groupedNumber(*value, 2) : std::string("-");
}

std::string price(const std::optional<double>& value) {
    return value ? shortestNumber(*value) : std::string("none");
}

// The targets' outputs at the end, and when they first showed the targets reached.
void printTarget(std::ostream& out, const ChartSummary& c) {
    // This check must come first, as the next lines dereference lastOutputs.
    if (!c.targetsOn || !c.lastOutputs) {
        return;
    }
    const NewestOutputs& o = c.lastOutputs->outputs;
    // The four columns are dereferenced below without another check, so one absent column drops
    // the whole target part.
    if (!o[kColumnTargetState] || !o[kColumnTarget] || !o[kColumnTradingDays] ||
        !o[kColumnBestDay]) {
        return;  // a study that publishes no targets
    }
    // The state is a number used as a flag: 1 is reached, 0 is not, and 0.5 parts them. A target
    // of zero or less prints as "off".
    out << "  targets at the end: " << (*o[kColumnTargetState] >= 0.5 ? "reached" : "not reached")
        << "; profit target " << (*o[kColumnTarget] > 0 ? money(o[kColumnTarget]) : "off")
        << ", trading days " << std::lround(*o[kColumnTradingDays]) << ", best day "
        << money(o[kColumnBestDay]) << '\n';
    if (c.targetReached) {
        out << "  targets first reached at " << sessionClockText(*c.targetReached, c.session)
            << '\n';
    }
}

}  // namespace

void printSummary(std::ostream& out, const std::vector<ChartSummary>& charts) {
    for (const ChartSummary& c : charts) {
        out << "chart " << c.chart << ": account "
            << (c.account.empty() ? std::string("(none)") : c.account) << '\n';
        if (c.lastOutputs) {
            const OutputRow& r = *c.lastOutputs;
            out << "  left to the daily limit " << money(r.outputs[0])
                << ", left to the drawdown floor " << money(r.outputs[1]) << ", floor "
                << money(r.outputs[2]) << "  (outputs at " << sessionClockText(r.time, c.session)
                << ")\n";
            // One line present is enough; the other then prints as "none".
            if (r.dailyLine || r.floorLine) {
                out << "  price lines: daily limit " << price(r.dailyLine) << ", floor "
                    << price(r.floorLine) << '\n';
            }
        } else {
            out << "  no evaluation wrote outputs\n";
        }
        printTarget(out, c);
        if (!c.panelLines.empty()) {
            out << "  panel:\n";
            for (const std::string& line : c.panelLines) {
                out << "    " << line << '\n';
            }
        }
    }
}

}  // namespace korvel::veskar::sim
