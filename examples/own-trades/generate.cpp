// Writes the own-trades example: a month of one-minute bars of an index future (regular hours,
// New York time) and the fills of one trader, from a fixed seed. The trader makes money for
// eight days, loses more than the daily limit on the ninth, and keeps losing until the
// end-of-day trailing floor is reached on the twelfth; after that the account is left alone.
// Usage: own-trades-generate OUTPUT_DIR
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// SplitMix64: the same numbers with every compiler and library.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // -n .. n
    int64_t step(int64_t n) { return static_cast<int64_t>(next() % (2 * n + 1)) - n; }
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }

  private:
    uint64_t state_;
};

struct Trade {
    int entry;      // minute of the session (0 = 09:30)
    int exit;       // minute of the exit
    int side;       // +1 long, -1 short
    int quantity;   // contracts
    int64_t ticks;  // price move in the trade's favour, in ticks (negative: a loss)
};

// Trades per session, by trading day of the month; the ticks give each day's outcome.
std::vector<std::vector<Trade>> plan() {
    return {
        {{35, 80, 1, 2, 10}, {200, 240, -1, 2, 4}},                       // Fri 1: +350
        {{20, 60, -1, 2, 8}, {150, 210, 1, 1, -6}, {300, 330, 1, 2, 6}},  // +275
        {{45, 120, 1, 2, 12}},                                            // +300
        {{15, 50, 1, 2, -5}, {100, 160, -1, 2, 9}},                       // +100
        {{60, 110, -1, 2, 7}, {250, 300, 1, 2, 5}},                       // +300
        {{30, 75, 1, 1, 10}, {180, 260, 1, 2, 6}},                        // +275
        {{40, 95, -1, 2, -4}, {140, 200, -1, 2, 3}},                      // -25
        {{25, 70, 1, 2, 9}, {120, 170, -1, 2, 4}},                        // +325
        // The losing streak: the daily limit goes first...
        {{10, 40, 1, 2, -10},
         {60, 90, -1, 2, -9},
         {120, 150, 1, 3, -8},
         {200, 240, -1, 2, -7},
         {300, 330, 1, 2, -8}},
        // ...then three losing days bring equity down to the floor.
        {{30, 90, 1, 2, -8}, {150, 200, -1, 2, -6}},
        {{40, 100, -1, 2, -7}, {180, 220, 1, 1, -5}},
        {{20, 60, 1, 2, -6}, {90, 150, 1, 2, -8}},
    };
}

constexpr int kMinutes = 390;  // 09:30 to 16:00

std::string price(int64_t ticks) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(ticks / 4),
                  static_cast<long long>(ticks % 4 * 25));
    return text;
}

// Days of March 2024 on which the exchange trades (weekdays).
std::vector<int> tradingDays() {
    std::vector<int> days;
    for (int d = 1; d <= 29; ++d) {
        const int weekday = (d + 4) % 7;  // 2024-03-01 was a Friday (5)
        if (weekday != 0 && weekday != 6) {
            days.push_back(d);
        }
    }
    return days;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: own-trades-generate OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::FILE* bars = std::fopen((dir + "/bars.csv").c_str(), "wb");
    std::FILE* fills = std::fopen((dir + "/fills.csv").c_str(), "wb");
    if (!bars || !fills) {
        std::fprintf(stderr, "own-trades-generate: cannot write into %s\n", dir.c_str());
        return 1;
    }
    std::fprintf(bars, "Date Time,Open,High,Low,Close,Volume\n");
    std::fprintf(fills, "Fill Time,Symbol,Action,Filled Qty,Fill Price,Order ID\n");
    Random random(20240301);
    const std::vector<std::vector<Trade>> trades = plan();
    const std::vector<int> days = tradingDays();
    int64_t level = 20400;  // 5100.00 in ticks
    int order = 1000;
    for (size_t d = 0; d < days.size(); ++d) {
        const std::vector<Trade> none;
        const std::vector<Trade>& today = d < trades.size() ? trades[d] : none;
        // Anchors of the session's path: where each entry and exit must trade.
        std::vector<int64_t> path(kMinutes + 1, 0);
        std::vector<bool> fixed(kMinutes + 1, false);
        path[0] = level + random.step(8);
        fixed[0] = true;
        for (const Trade& t : today) {
            if (!fixed[t.entry]) {
                path[t.entry] = path[0] + random.step(12);
                fixed[t.entry] = true;
            }
            path[t.exit] = path[t.entry] + t.side * t.ticks;
            fixed[t.exit] = true;
        }
        // Random walk between anchors, bent so that it meets each one (a bridge).
        int from = 0;
        for (int m = 1; m <= kMinutes; ++m) {
            if (!fixed[m] && m != kMinutes) {
                continue;
            }
            std::vector<int64_t> walk(static_cast<size_t>(m - from + 1), 0);
            for (size_t k = 1; k < walk.size(); ++k) {
                walk[k] = walk[k - 1] + random.step(1);
            }
            const int64_t target = fixed[m] ? path[m] : path[from] + walk.back();
            const int64_t span = m - from;
            for (int k = 1; k <= span; ++k) {
                const int64_t drift = (target - path[from]) * k / span;
                const int64_t bend = walk[static_cast<size_t>(k)] - walk.back() * k / span;
                path[static_cast<size_t>(from + k)] = path[from] + drift + bend;
            }
            path[m] = target;
            from = m;
        }
        for (int m = 0; m < kMinutes; ++m) {
            const int64_t open = path[m];
            const int64_t close = path[m + 1];
            const int64_t high = (open > close ? open : close) + random.below(3);
            const int64_t low = (open < close ? open : close) - random.below(3);
            const int minute = 30 + m;
            std::fprintf(bars, "2024-03-%02d %02d:%02d:00,%s,%s,%s,%s,%lld\n", days[d],
                         9 + minute / 60, minute % 60, price(open).c_str(), price(high).c_str(),
                         price(low).c_str(), price(close).c_str(),
                         static_cast<long long>(200 + random.below(1800)));
        }
        // Fills a few seconds into the bar, at its open.
        for (const Trade& t : today) {
            for (int leg = 0; leg < 2; ++leg) {
                const int m = leg == 0 ? t.entry : t.exit;
                const int minute = 30 + m;
                const int side = leg == 0 ? t.side : -t.side;
                std::fprintf(fills, "2024-03-%02d %02d:%02d:%02d.%03d,ESM4,%s,%d,%s,%d\n", days[d],
                             9 + minute / 60, minute % 60, static_cast<int>(2 + random.below(20)),
                             static_cast<int>(random.below(1000)), side > 0 ? "Buy" : "Sell",
                             t.quantity, price(path[m]).c_str(), ++order);
            }
        }
        level = path[kMinutes];
    }
    std::fclose(bars);
    return std::fclose(fills) == 0 ? 0 : 1;
}
