/*
 * Prints a text block for each chart in the order given: its account, the last outputs with their
 * time, the price lines and the panel's texts. A chart without outputs gets a line saying so, and
 * its panel lines still follow.
 */
#include "cli/summary.h"

#include "cli/number_text.h"

namespace korvel::veskar::sim {

namespace {

// A missing amount becomes "-", so it can't be mistaken for a real 0.
std::string money(const std::optional<double>& value) {
    return value ? groupedNumber(*value, 2) : std::string("-");
}

// Prices keep their shortest digits instead of two fixed decimals, which could cut a finer tick.
std::string price(const std::optional<double>& value) {
    return value ? shortestNumber(*value) : std::string("none");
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
                << money(r.outputs[2]) << "  (outputs at " << formatIsoDateTime(r.time) << ")\n";
            // One present line is enough to print both, the absent one as "none".
            if (r.dailyLine || r.floorLine) {
                out << "  price lines: daily limit " << price(r.dailyLine) << ", floor "
                    << price(r.floorLine) << '\n';
            }
        } else {
            out << "  no evaluation wrote outputs\n";
        }
        if (!c.panelLines.empty()) {
            out << "  panel:\n";
            for (const std::string& line : c.panelLines) {
                out << "    " << line << '\n';
            }
        }
    }
}

}  // namespace korvel::veskar::sim
