#include "review/summary.h"

#include "text/number_text.h"

namespace korvel::veskar::sim {

namespace {

std::string money(const std::optional<double>& value) {
    return value ? groupedNumber(*value, 2) : std::string("-");
}

std::string price(const std::optional<double>& value) {
    return value ? shortestNumber(*value) : std::string("none");
}

// The targets' row as the last paint drew it, with its detail, and when they were first reached.
void printTarget(std::ostream& out, const ChartSummary& c) {
    const std::string head = std::string(kTargetRowLabel) + "  ";
    for (size_t i = 0; i < c.panelLines.size(); ++i) {
        if (c.panelLines[i].rfind(head, 0) == 0) {
            out << "  target at the end: " << c.panelLines[i].substr(head.size()) << '\n';
            if (i + 1 < c.panelLines.size()) {
                out << "    " << c.panelLines[i + 1] << '\n';
            }
        }
    }
    if (c.targetReached) {
        out << "  \"Target REACHED\" line at " << sessionClockText(*c.targetReached, c.session)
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
