// What a trades run finds doubtful in its tables, for warnings.txt and the summary.
#include "trades/trades_warnings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "text/number_text.h"

namespace korvel::veskar::sim {

namespace {

std::string priceText(double v) {
    return shortestNumber(v);
}

// The contract figures of the futures most often traded on evaluation accounts, by root
// symbol.
struct KnownContract {
    const char* root;
    double tickSize;
    double tickValue;
};
// The point value is tickValue divided by tickSize: 12.5 / 0.25 = 50 for ES, 1.25 / 0.25 = 5 for
// MES. Each root may stand here only once, or an instrument could be warned about twice.
constexpr KnownContract kKnownContracts[] = {
    {"ES", 0.25, 12.5}, {"MES", 0.25, 1.25}, {"NQ", 0.25, 5.0}, {"MNQ", 0.25, 0.5},
    {"YM", 1.0, 5.0},   {"MYM", 1.0, 0.5},   {"RTY", 0.1, 5.0}, {"M2K", 0.1, 0.5},
    {"CL", 0.01, 10.0}, {"MCL", 0.01, 1.0},  {"GC", 0.1, 10.0}, {"MGC", 0.1, 1.0},
};

// The tolerance grows with the figures, so small tick sizes and large point values are held to the
// same relative precision. Two zeros count as the same.
bool sameFigure(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Contract figures that make every profit and loss a multiple of the real one: a point value
// other than the one of the symbol's root (a tick value of 5 for MES, its point value, plays
// four times the money).
void contractWarnings(const TradesSetup& setup, std::vector<std::string>& warnings) {
    for (const Instrument& in : setup.instruments) {
        const std::string name = in.shown.empty() ? in.symbol : in.shown;
        const std::string root = contractRoot(name);
        for (const KnownContract& known : kKnownContracts) {
            // A copy of the instrument with the known figures, so that the same helpers work out
            // and print both sides of the comparison.
            Instrument real = in;
            real.tickSize = known.tickSize;
            real.tickValue = known.tickValue;
            // The money per point is compared, not the tick size and tick value one by one: MES
            // given as a tick of 1 worth 5 has the right profit and loss and passes here.
            if (root != known.root || sameFigure(moneyPerPoint(in), moneyPerPoint(real))) {
                continue;
            }
            // For MES with tick size 0.25 and tick value 5, the block's point is worth 20 and the
            // contract's 5, so the text says 4 times. As 5 is also the contract's point value, the
            // remark on the tickValue is added.
            warnings.push_back(
                setup.scenarioWritten + ": " + in.place + ": " + instrumentLine(in) +
                " as the block gives it, but " + root + " is " + contractFigures(real) +
                (sameFigure(in.tickValue, moneyPerPoint(real))
                     ? " (the tickValue given is " + root + "'s value of a whole point)"
                     : std::string()) +
                ": every profit and loss was played at " +
                shortestNumber(moneyPerPoint(in) / moneyPerPoint(real)) + " times the contract's");
        }
    }
}

// Prices that are no whole number of ticks: the tick size, and with it the tick value, is most
// likely not the contract's.
void tickWarnings(const TradesSetup& setup, const TradesTables& tables,
                  std::vector<std::string>& warnings) {
    // Dividing by a tick such as 0.1 is seldom exact, so the distance to the nearest whole number
    // gets a tolerance that grows with the number of ticks. A price of 100.30 at a tick of 0.25 is
    // 401.2 ticks: 0.2 off, with about 0.0004 allowed, so it is off the grid.
    const auto offGrid = [](double price, double tick) {
        const double ticks = price / tick;
        return std::fabs(ticks - std::round(ticks)) > 1e-6 * std::max(1.0, std::fabs(ticks));
    };
    // Each instrument gets at most one warning, however many prices are off. It names the first
    // one found, with fills looked at before bars, and gives the number of the rest.
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        const Instrument& in = setup.instruments[i];
        size_t count = 0;
        std::string first;
        for (const Fill& f : tables.fills) {
            if (static_cast<size_t>(f.instrument) == i && offGrid(f.price, in.tickSize)) {
                first = first.empty() ? setup.fillsWritten + ": line " + std::to_string(f.line) +
                                            ": price " + priceText(f.price)
                                      : first;
                ++count;
            }
        }
        for (const Bar& b : tables.bars[i]) {
            // The four prices count separately, so one bar can add up to four to the count.
            for (const double price : {b.open, b.high, b.low, b.close}) {
                if (offGrid(price, in.tickSize)) {
                    first = first.empty() ? in.barsWritten + ": line " + std::to_string(b.line) +
                                                ": price " + priceText(price)
                                          : first;
                    ++count;
                }
            }
        }
        if (count > 0) {
            warnings.push_back(first + " is no whole number of ticks of " +
                               shortestNumber(in.tickSize) +
                               (count > 1 ? ", nor are " + std::to_string(count - 1) +
                                                " more prices of the fills and bars"
                                          : std::string()) +
                               " (" + instrumentLine(in) +
                               "): the tick size, and with it the tick value, may not be the "
                               "contract's");
        }
    }
}

// The offset as "-05:00".
std::string offsetText(int64_t seconds) {
    // The sign is taken off first, because division and remainder of a negative number would give
    // negative digits. -18000 becomes "-05:00" and 19800 "+05:30"; seconds beyond the whole minute
    // are dropped.
    const int64_t size = seconds < 0 ? -seconds : seconds;
    const auto twoDigits = [](int64_t value) {
        return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
               static_cast<char>('0' + value % 10);
    };
    std::string text(1, seconds < 0 ? '-' : '+');
    text += twoDigits(size / 3600);
    text += ':';
    text += twoDigits(size % 3600 / 60);
    return text;
}

// " MES" of the instrument's symbol, for the warnings; empty for a plain block's.
std::string symbolPart(const TradesSetup& setup, size_t i) {
    return setup.instruments[i].symbol.empty() ? std::string() : " " + setup.instruments[i].symbol;
}

// A wall-clock time the zone passes twice: which of the two it was played at.
void repeatedTimeWarnings(const TradesSetup& setup, const TradesTables& tables,
                          std::vector<std::string>& warnings) {
    // Pointers into tables.fills, which stays unchanged while they are in use.
    std::vector<const Fill*> repeated;
    for (const Fill& f : tables.fills) {
        if (f.repeated) {
            repeated.push_back(&f);
        }
    }
    // Sorted by line, so the warnings follow the file's rows whatever order the table holds its
    // fills in.
    std::sort(repeated.begin(), repeated.end(),
              [](const Fill* a, const Fill* b) { return a->line < b->line; });
    for (const Fill* f : repeated) {
        const RepeatedTime& r = *f->repeated;
        // The offset the fill was really played at, repeated in brackets after "first" or "second"
        // in the text.
        const std::string played = offsetText(r.second ? r.secondOffset : r.firstOffset);
        warnings.push_back(
            setup.fillsWritten + ": line " + std::to_string(f->line) + ": " + r.text +
            " is a time " + setup.timeZone + " passes twice, at " + offsetText(r.firstOffset) +
            " and then at " + offsetText(r.secondOffset) + "; it was played at the " +
            (r.second ? "second" : "first") + " (" + played + "), " +
            (r.decided ? "the one that keeps the rows in the file's order"
                       : "as the rows around it do not tell which (an Offset column or a time "
                         "with its offset would)"));
    }
}

// A price outside its bar by more than a tick: most likely a typing slip in the table.
void outsideBarWarnings(const TradesSetup& setup, const TradesTables& tables,
                        const std::vector<std::vector<int64_t>>& lengths,
                        std::vector<std::string>& warnings) {
    for (const Fill& f : tables.fills) {
        const size_t i = static_cast<size_t>(f.instrument);
        const std::vector<Bar>& bars = tables.bars[i];
        // Finds the first bar that starts after the fill; the one before it is the last that
        // starts at or before the fill. This needs the bars sorted by time.
        auto after = std::upper_bound(bars.begin(), bars.end(), f.time,
                                      [](HostDateTime t, const Bar& b) { return t < b.time; });
        // The fill comes before the first bar, or there are no bars at all; stepping back one
        // would leave the table.
        if (after == bars.begin()) {
            continue;
        }
        const size_t at = static_cast<size_t>(after - bars.begin()) - 1;
        const Bar& b = bars[at];
        const double tick = setup.instruments[i].tickSize;
        // A fill at or past the end of its bar lies in a gap and has no low and high to be held
        // against. Otherwise one tick outside is allowed, with a little more for rounding: at a
        // low of 100 and a tick of 0.25, 99.75 passes and 99.50 is reported.
        if (f.time >= b.time + lengths[i][at] ||
            (f.price >= b.low - tick * 1.000001 && f.price <= b.high + tick * 1.000001)) {
            continue;
        }
        warnings.push_back(setup.fillsWritten + ": line " + std::to_string(f.line) + ": price " +
                           priceText(f.price) + symbolPart(setup, i) +
                           " lies outside its bar's low " + priceText(b.low) + " to high " +
                           priceText(b.high) + " by more than one tick (" +
                           setup.instruments[i].barsWritten + " line " + std::to_string(b.line) +
                           "); it was played as written");
    }
}

// Fills on trade days without bars: no price between them.
void barlessDayWarnings(const TradesSetup& setup, const TradesTables& tables,
                        const SessionReset& reset, std::vector<std::string>& warnings) {
    // The trade dates with at least one bar, for each instrument on its own: bars of one
    // instrument do not cover the fills of another.
    std::vector<std::set<std::string>> barDates(setup.instruments.size());
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        for (const Bar& b : tables.bars[i]) {
            barDates[i].insert(tradeDateAt(b.time, reset));
        }
    }
    // Keyed by trade date and instrument, so each such pair gives one warning, ordered by date and
    // then by instrument.
    std::map<std::pair<std::string, size_t>, std::pair<size_t, size_t>> bare;  // first line, n
    for (const Fill& f : tables.fills) {
        const size_t i = static_cast<size_t>(f.instrument);
        const std::string date = tradeDateAt(f.time, reset);
        if (barDates[i].count(date) == 0) {
            // try_emplace sets the line and a count of 0 only for a new key. Later fills of the
            // same day leave the first line alone and just add to the count.
            auto [it, added] = bare.try_emplace({date, i}, f.line, 0);
            ++it->second.second;
        }
    }
    for (const auto& [key, first] : bare) {
        warnings.push_back(setup.fillsWritten + ": line " + std::to_string(first.first) + ": " +
                           std::to_string(first.second) + (first.second == 1 ? " fill" : " fills") +
                           symbolPart(setup, key.second) + " on trade date " + key.first +
                           ", which has no bars in " + setup.instruments[key.second].barsWritten +
                           " (open profit or loss between them is not known)");
    }
}

// A position still open after the last bar: nothing prices it from there on.
void openAfterBarsWarnings(const TradesSetup& setup, const TradesTables& tables,
                           const std::vector<std::vector<int64_t>>& lengths,
                           std::vector<std::string>& warnings) {
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        const std::vector<Bar>& bars = tables.bars[i];
        // The last bar's start plus its length. Without bars the end is the smallest time there
        // is, so no fill counts, and back() is not called on an empty list.
        const HostDateTime end = bars.empty() ? INT64_MIN : bars.back().time + lengths[i].back();
        double quantity = 0;
        size_t line = 0;
        for (const Fill& f : tables.fills) {
            // Fills at or after the end are left out on purpose of the sum: a position closed only
            // then was still open when the bars ran out, and is reported.
            if (static_cast<size_t>(f.instrument) == i && f.time < end) {
                // The side gives the sign, so fills on opposite sides cancel out: 3 one way and 1
                // the other leave 2. The line kept is that of the last fill counted, which need
                // not be the one that opened the position.
                quantity += f.side * f.quantity;
                line = f.line;
            }
        }
        // Sums of fractional quantities may miss zero by a rounding error, so a tiny rest counts
        // as closed.
        if (std::fabs(quantity) > 1e-9 && !bars.empty()) {
            warnings.push_back(setup.fillsWritten + ": line " + std::to_string(line) +
                               ": a position of " + shortestNumber(quantity) +
                               symbolPart(setup, i) + " is still open after the last bar (" +
                               setup.instruments[i].barsWritten + " line " +
                               std::to_string(bars.back().line) +
                               "); nothing prices it after that bar");
        }
    }
}

}  // namespace

// The setup's own notes come first, then the checks in a fixed order, which is the order of the
// returned list. Nothing is changed in the tables; the checks only add texts.
std::vector<std::string> tradesWarnings(const TradesSetup& setup, const TradesTables& tables,
                                        const SessionReset& reset) {
    std::vector<std::string> warnings = setup.notes;
    contractWarnings(setup, warnings);
    tickWarnings(setup, tables, warnings);
    repeatedTimeWarnings(setup, tables, warnings);
    // Worked out once for the two checks that need to know where a bar ends. The outer index is
    // the instrument and the inner one the bar, so both must line up with tables.bars.
    std::vector<std::vector<int64_t>> lengths;
    for (size_t i = 0; i < setup.instruments.size(); ++i) {
        lengths.push_back(barLengths(tables.bars[i]));
    }
    outsideBarWarnings(setup, tables, lengths, warnings);
    barlessDayWarnings(setup, tables, reset, warnings);
    openAfterBarsWarnings(setup, tables, lengths, warnings);
    return warnings;
}

}  // namespace korvel::veskar::sim
