/*
 * Turns bars and fills into one time-ordered list of price points. barLengths works out how long
 * each bar lasts, and buildPricePoints spreads a bar's four prices over that length and merges in
 * the fills. Both inputs must be sorted by time already; nothing here sorts them.
 */
#include <algorithm>
#include <map>

#include "cli/trades.h"

namespace korvel::veskar::sim {

std::vector<int64_t> barLengths(const std::vector<Bar>& bars) {
    std::vector<int64_t> lengths(bars.size(), 0);
    std::map<int64_t, size_t> counts;
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        ++counts[bars[i + 1].time - bars[i].time];
    }
    int64_t common = 60'000'000;  // a lone bar counts as one minute
    size_t best = 0;
    for (const auto& [length, count] : counts) {
        if (length > 0 && count > best) {  // ties: the shorter length
            common = length;
            best = count;
        }
    }
    for (size_t i = 0; i < bars.size(); ++i) {
        const bool last = i + 1 == bars.size();
        const int64_t toNext = last ? 0 : bars[i + 1].time - bars[i].time;
        // A gap longer than the usual bar, such as a night, counts as one usual bar: starts at 0,
        // 60, 120 and 600 s give 60 s each.
        lengths[i] = last || toNext > common ? common : toNext;
    }
    return lengths;
}

std::vector<PricePoint> buildPricePoints(const std::vector<Bar>& bars,
                                         const std::vector<Fill>& fills) {
    std::vector<PricePoint> barPoints;
    barPoints.reserve(bars.size() * 4);
    const std::vector<int64_t> lengths = barLengths(bars);
    for (size_t i = 0; i < bars.size(); ++i) {
        const Bar& b = bars[i];
        const bool up = b.close >= b.open;
        const double prices[4] = {b.open, up ? b.low : b.high, up ? b.high : b.low, b.close};
        for (int k = 0; k < 4; ++k) {
            // A 60 s bar puts its prices at 0, 15, 30 and 45 s, so its close comes before the next
            // bar's open.
            barPoints.push_back({b.time + lengths[i] * k / 4, prices[k], -1});
        }
    }
    std::vector<PricePoint> points;
    points.reserve(barPoints.size() + fills.size());
    size_t f = 0;
    for (const PricePoint& p : barPoints) {
        // A fill at a bar point's own time goes in before it.
        while (f < fills.size() && fills[f].time <= p.time) {
            points.push_back({fills[f].time, fills[f].price, static_cast<int32_t>(f)});
            ++f;
        }
        points.push_back(p);
    }
    for (; f < fills.size(); ++f) {
        points.push_back({fills[f].time, fills[f].price, static_cast<int32_t>(f)});
    }
    return points;
}

}  // namespace korvel::veskar::sim
