/*
 * Merges bars, fills and session resets into one stream of price points in time order. The
 * constructor counts the points ahead and finds where the span ends; next() then hands them out
 * one by one, taking the earliest of the bar cursors, the next fill and the next reset. A bar
 * gives four points spread over its length, which is worked out from the gaps between bars. Fills
 * and bars must already be sorted by time, since their front and back are taken as earliest and
 * latest.
 */
#include <algorithm>
#include <map>

#include "trades/trades.h"

namespace korvel::veskar::sim {

namespace {

// The most common distance between bars (ties: the shorter).
int64_t commonLength(const std::vector<Bar>& bars) {
    std::map<int64_t, size_t> counts;
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        ++counts[bars[i + 1].time - bars[i].time];
    }
    int64_t common = 60'000'000;  // a lone bar counts as one minute
    size_t best = 0;
    for (const auto& [length, count] : counts) {
        // The map runs from short to long, so the strict comparison keeps the shorter length on a
        // tie. Bars with the same time give a gap of zero, which is no length.
        if (length > 0 && count > best) {
            common = length;
            best = count;
        }
    }
    return common;
}

// Bars at 09:30, 09:31 and 10:00 have a common length of one minute, so the second lasts one
// minute and not 29. A gap shorter than the common length is kept, so bars do not overlap.
int64_t lengthOf(const std::vector<Bar>& bars, size_t i, int64_t common) {
    const bool last = i + 1 == bars.size();
    const int64_t toNext = last ? 0 : bars[i + 1].time - bars[i].time;
    return last || toNext > common ? common : toNext;
}

}  // namespace

std::vector<int64_t> barLengths(const std::vector<Bar>& bars) {
    const int64_t common = commonLength(bars);
    std::vector<int64_t> lengths(bars.size(), 0);
    for (size_t i = 0; i < bars.size(); ++i) {
        lengths[i] = lengthOf(bars, i, common);
    }
    return lengths;
}

PointFeed::PointFeed(const std::vector<std::vector<Bar>>& bars, const std::vector<Fill>& fills,
                     std::optional<SessionReset> reset)
    : bars_(bars), fills_(fills), reset_(std::move(reset)) {
    std::optional<HostDateTime> start;
    total_ = static_cast<int64_t>(fills.size());
    for (const std::vector<Bar>& b : bars) {
        Cursor c;
        c.common = commonLength(b);
        cursors_.push_back(c);
        total_ += 4 * static_cast<int64_t>(b.size());
        if (!b.empty()) {
            start = start ? std::min(*start, b.front().time) : b.front().time;
            const int64_t length = lengthOf(b, b.size() - 1, c.common);
            // The close is played at three quarters of the bar, as in peekBar, so the span ends
            // there and not at the bar's end.
            spanEnd_ = std::max(spanEnd_, b.back().time + length * 3 / 4);
        }
    }
    if (!fills.empty()) {
        start = start ? std::min(*start, fills.front().time) : fills.front().time;
        spanEnd_ = std::max(spanEnd_, fills.back().time);
    }
    if (!reset_ || !start) {
        return;
    }
    bool firstIsFill = !fills.empty() && fills.front().time == *start;
    // The opening point repeats the first fill's time and price without using the fill up, so it
    // is one point more than the fills and bars give.
    total_ += firstIsFill ? 1 : 0;
    opened_ = !firstIsFill;
    // next() walks the resets with the same step and the same limit; change one without the other
    // and total_ no longer matches the points handed out.
    for (HostDateTime r = nextReset(*start, *reset_); r <= spanEnd_; r = nextReset(r, *reset_)) {
        resetAt_ = resetAt_ ? resetAt_ : r;
        ++total_;
    }
}

std::optional<PricePoint> PointFeed::peekBar(size_t instrument) const {
    const std::vector<Bar>& bars = bars_[instrument];
    const Cursor& c = cursors_[instrument];
    if (c.bar >= bars.size()) {
        return std::nullopt;
    }
    const Bar& b = bars[c.bar];
    const bool up = b.close >= b.open;
    // A rising or flat bar is played open, low, high, close; a falling one open, high, low, close.
    const double prices[4] = {b.open, up ? b.low : b.high, up ? b.high : b.low, b.close};
    PricePoint p;
    // A one-minute bar has its points at 0, 15, 30 and 45 seconds. Multiplying before dividing
    // keeps the microseconds a division by four would drop early.
    p.time = b.time + lengthOf(bars, c.bar, c.common) * c.part / 4;
    p.price = prices[c.part];
    p.instrument = static_cast<int32_t>(instrument);
    return p;
}

bool PointFeed::next(PricePoint& point) {
    std::optional<PricePoint> bar;
    size_t barInstrument = 0;
    for (size_t i = 0; i < bars_.size(); ++i) {
        const std::optional<PricePoint> p = peekBar(i);
        // On equal times the lower instrument index goes first.
        if (p && (!bar || p->time < bar->time)) {
            bar = p;
            barInstrument = i;
        }
    }
    const Fill* fill = fill_ < fills_.size() ? &fills_[fill_] : nullptr;
    if (!opened_) {
        // The first point is a fill: the study sees the account as it stood before it.
        opened_ = true;
        point = PricePoint{fill->time, fill->price, -1, fill->instrument, true};
        return true;
    }
    const bool fillFirst = fill && (!bar || fill->time <= bar->time);
    const std::optional<HostDateTime> nextTime =
        fillFirst ? std::optional<HostDateTime>(fill->time)
                  : (bar ? std::optional<HostDateTime>(bar->time) : std::nullopt);
    // At the same moment the order is reset, fill, bar: a fill made exactly at the reset comes
    // after it.
    if (resetAt_ && (!nextTime || *resetAt_ <= *nextTime)) {
        point = PricePoint{*resetAt_, 0, -1, 0, true};
        const HostDateTime r = nextReset(*resetAt_, *reset_);
        resetAt_ = r <= spanEnd_ ? std::optional<HostDateTime>(r) : std::nullopt;
        return true;
    }
    if (fillFirst) {
        point = PricePoint{fill->time, fill->price, static_cast<int32_t>(fill_), fill->instrument,
                           false};
        ++fill_;
        return true;
    }
    if (!bar) {
        return false;
    }
    point = *bar;
    Cursor& c = cursors_[barInstrument];
    // Only the cursor whose point was taken moves on; the other instruments offer the same point
    // again at the next call.
    if (++c.part == 4) {
        c.part = 0;
        ++c.bar;
    }
    return true;
}

std::vector<PricePoint> buildPricePoints(const std::vector<Bar>& bars,
                                         const std::vector<Fill>& fills) {
    const std::vector<std::vector<Bar>> all = {bars};
    PointFeed feed(all, fills, std::nullopt);
    std::vector<PricePoint> points;
    for (PricePoint p; feed.next(p);) {
        points.push_back(p);
    }
    return points;
}

}  // namespace korvel::veskar::sim
