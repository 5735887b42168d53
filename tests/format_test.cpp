#include "format/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace korvel::veskar {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The limit itself is accepted on both sides; one cent beyond it is refused.
TEST(FormatTest, UsableAmount) {
    const struct {
        double value;
        bool usable;
    } cases[] = {
        {0, true},
        {-0.0, true},
        {std::numeric_limits<double>::denorm_min(), true},
        {1e12, true},
        {-1e12, true},
        // Above 1e12 is not accepted: stored figures sum a few amounts and must stay exact.
        {1000000000000.01, false},
        {-1000000000000.01, false},
        {9999999999999.99, false},
        {1e13, false},
        {-1e13, false},
        {1e300, false},
        {inf, false},
        {-inf, false},
        {nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(isUsableAmount(c.value), c.usable);
    }
}

TEST(FormatTest, Money) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {5, "5.00"},
        {12.3, "12.30"},
        {999.999, "1,000.00"},
        {1234.5, "1,234.50"},
        {50000, "50,000.00"},
        {123456, "123,456.00"},
        {-1234567.891, "-1,234,567.89"},
        {1e12, "1,000,000,000,000.00"},
        {9999999999999.99, "9,999,999,999,999.99"},
        {-9999999999999.99, "-9,999,999,999,999.99"},
        {100, "100.00"},
        {1000, "1,000.00"},
        {12345, "12,345.00"},
        {0.07, "0.07"},
        // The sign follows the rounded cents, not the input.
        {0.004, "0.00"},
        {-0.004, "0.00"},
        {-0.0, "0.00"},
        {0.005, "0.01"},
        {-0.005, "-0.01"},
        // Rounding applies to the double product.
        {1.005, "1.00"},
        {2.675, "2.68"},
        {999.995, "1,000.00"},
        {-999.995, "-1,000.00"},
        {1e13, "-"},
        {-1e13, "-"},
        {nan, "-"},
        {inf, "-"},
        {-inf, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatMoney(c.value), c.text);
    }
}

// A share beside the cap it is held to is never shown on the cap unless it is the cap.
TEST(FormatTest, ShareBesideItsLimit) {
    const struct {
        double fraction;
        double limit;
        const char* text;
    } cases[] = {
        {1443.34 / 3580.0, 0.40, "40.3%"},  // over the cap by 0.3 of a point
        {0.4001, 0.40, "40.1%"},            // just over: never "40.0%"
        {0.3996, 0.40, "39.9%"},            // just under: never "40.0%"
        {0.40, 0.40, "40%"},                // on the cap
        {0.385, 0.40, "38%"},               // a point or more away: whole points as before
        {0.4150, 0.40, "41%"},
        {0.4099, 0.40, "41.0%"},
        {0.391, 0.40, "39.1%"},
        {0.45, 0, "45%"},       // no cap
        {-0.004, 0.005, "0%"},  // a loss has no share
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(formatShareBeside(c.fraction, c.limit), c.text);
    }
}

// Percentages are cut down, not rounded, so 0.999999 stays at 99%. Plain truncation would not
// pass, though: 0.29 * 100 is 28.999999999999996 in doubles and must still print 29%. Negative and
// non-finite fractions read as 0%.
TEST(FormatTest, Percent) {
    const struct {
        double fraction;
        const char* text;
    } cases[] = {
        {0, "0%"},     {-0.5, "0%"},   {nan, "0%"},    {inf, "0%"},
        {-inf, "0%"},  {0.005, "0%"},  {0.0049, "0%"}, {0.01, "1%"},
        {0.29, "29%"}, {0.57, "57%"},  {0.7, "70%"},   {0.999999, "99%"},
        {1, "100%"},   {1.05, "105%"}, {1.25, "125%"}, {123.456, "12345%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(formatPercent(c.fraction), c.text);
    }
}

// Leftover seconds are dropped and hours do not roll over into days: 90061 is 25h 1m and one
// second. The largest int64_t leaves 1807 seconds after its whole hours, hence 30m.
TEST(FormatTest, Duration) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {std::numeric_limits<int64_t>::min(), "<1m"},
        {-5, "<1m"},
        {0, "<1m"},
        {59, "<1m"},
        {60, "1m"},
        {61, "1m"},
        {3599, "59m"},
        {3600, "1h 0m"},
        {3660, "1h 1m"},
        {7265, "2h 1m"},
        {86399, "23h 59m"},
        {86400, "24h 0m"},
        {90061, "25h 1m"},
        {std::numeric_limits<int64_t>::max(), "2562047788015215h 30m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds), c.text);
    }
}

}  // namespace
}  // namespace korvel::veskar
