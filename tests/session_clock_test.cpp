#include "rules/session_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace korvel::veskar {
namespace {

// now counts seconds from 1970 and reset is a second of the day. The day number is the floor of
// (now - reset) / 86400: 1704067200 - 61200 gives 19722.29, so 19722.
struct ClockCase {
    int64_t now;
    int32_t reset;
    int64_t tradeDay;
    int64_t secondsToReset;
    const char* label;
};

TEST(SessionClockTest, TradeDayCountdownAndLabel) {
    const ClockCase cases[] = {
        // Session reset at 17:00.
        {1704067200, 61200, 19722, 61200, "2024-01-01"},
        {1704128399, 61200, 19722, 1, "2024-01-01"},
        {1704128400, 61200, 19723, 86400, "2024-01-02"},
        // Midnight reset.
        {1704067200, 0, 19723, 86400, "2024-01-01"},
        {1704067199, 0, 19722, 1, "2023-12-31"},
        // Before 1970 the day must be floored, not truncated.
        {-1, 0, -1, 1, "1969-12-31"},
        {-86400, 0, -1, 86400, "1969-12-31"},
        {-86401, 0, -2, 1, "1969-12-30"},
        {-86399, 0, -1, 86399, "1969-12-31"},
        {0, 61200, -1, 61200, "1970-01-01"},
        {0, 0, 0, 86400, "1970-01-01"},
        // Last second of a day reset at 23:59:59.
        {86398, 86399, -1, 1, "1970-01-01"},
        {86399, 86399, 0, 86400, "1970-01-02"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE("now " + std::to_string(c.now) + " reset " + std::to_string(c.reset));
        const TimeOfDay reset{c.reset};
        EXPECT_EQ(tradeDayOf(SessionSeconds{c.now}, reset), c.tradeDay);
        EXPECT_EQ(secondsToNextReset(SessionSeconds{c.now}, reset), c.secondsToReset);
        EXPECT_EQ(tradeDateText(tradeDayOf(SessionSeconds{c.now}, reset), reset), c.label);
    }
}

TEST(SessionClockTest, CountdownStaysWithinOneDayAcrossAWholeDay) {
    const TimeOfDay reset{61200};
    const int64_t start = 1704067200;
    for (int64_t now = start; now < start + 2 * 86400; now += 97) {
        const int64_t left = secondsToNextReset(SessionSeconds{now}, reset);
        ASSERT_GE(left, 1);
        ASSERT_LE(left, 86400);
        // The next reset begins the following trade day.
        ASSERT_EQ(tradeDayOf(SessionSeconds{now + left}, reset),
                  tradeDayOf(SessionSeconds{now}, reset) + 1);
        ASSERT_EQ(tradeDayOf(SessionSeconds{now + left - 1}, reset),
                  tradeDayOf(SessionSeconds{now}, reset));
    }
}

TEST(SessionClockTest, DateLabels) {
    struct LabelCase {
        int64_t day;
        int32_t reset;
        const char* label;
    };
    const LabelCase cases[] = {
        {11016, 0, "2000-02-29"},
        {11017, 0, "2000-03-01"},
        {11016, 1, "2000-03-01"},  // any reset after midnight names the next calendar day
        {0, 0, "1970-01-01"},
        {-1, 0, "1969-12-31"},
        {-719468, 0, "0000-03-01"},
        {-719469, 0, "0000-02-29"},
        {2932896, 0, "9999-12-31"},
        {-25567, 0, "1900-01-01"},
        {-25508, 0, "1900-03-01"},  // 1900 is no leap year
        {47541, 0, "2100-03-01"},
        {19782, 61200, "2024-03-01"},
        {19781, 61200, "2024-02-29"},
        // Years outside 0 to 9999 keep printf's "%04d": the sign counts toward the width.
        {2932897, 0, "10000-01-01"},
        {-719868, 0, "-001-01-26"},
        {-730448, 0, "-030-02-07"},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE("day " + std::to_string(c.day));
        EXPECT_EQ(tradeDateText(c.day, TimeOfDay{c.reset}), c.label);
    }
}

TEST(SessionClockTest, ZoneRuleTable) {
    // Stops the test here on a wrong size, since the fixed indexes below reach up to 28.
    ASSERT_EQ(zoneRuleTable.size(), 29u);
    EXPECT_STREQ(zoneRuleTable[0], "");
    EXPECT_STREQ(zoneRuleTable[28], "");
    EXPECT_STREQ(zoneRuleTable[1], "HST-10");
    EXPECT_STREQ(zoneRuleTable[6], "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00");
    EXPECT_STREQ(zoneRuleTable[10], "GMT+00BST+01,M3.5.0/01:00,M10.5.0/02:00");
    EXPECT_STREQ(zoneRuleTable[19], "IST+05:30");
    EXPECT_STREQ(zoneRuleTable[25], "AEST+10AEDT+01,M10.1.0/02:00,M4.1.0/03:00");
    EXPECT_STREQ(zoneRuleTable[27], "NZST+12NZDT+01,M9.5.0/02:00,M4.1.0/03:00");
    for (std::size_t i = 1; i < 28; ++i) {
        SCOPED_TRACE(i);
        // Must stop the test, because strlen on a null pointer is undefined.
        ASSERT_NE(zoneRuleTable[i], nullptr);
        EXPECT_GT(std::strlen(zoneRuleTable[i]), 0u);
    }
}

// A zone whose offset east of UTC changes once, at `change`.
struct OneChange {
    int64_t change;
    int64_t before;
    int64_t after;
};

SessionSeconds readOneChange(void* context, UnixSeconds moment) {
    const auto* zone = static_cast<const OneChange*>(context);
    return SessionSeconds{moment.value +
                          (moment.value < zone->change ? zone->before : zone->after)};
}

TEST(SessionClockTest, FirstMomentTheWallClockReachesATime) {
    constexpr int64_t kHour = 3600;
    constexpr int64_t kChange = 1000 * kHour;  // the moment of the change
    struct Case {
        const char* name;
        int64_t before, after;    // the offsets
        int64_t now;              // the host's clock
        int64_t wallAfterChange;  // the wall time asked for, from the change's wall clock
        int64_t moment;           // the answer, from the change
    };
    const Case cases[] = {
        {"no change ahead", -6 * kHour, -6 * kHour, kChange - 5 * kHour, 3 * kHour, 3 * kHour},
        {"spring forward, the time after the skipped hour", -6 * kHour, -5 * kHour,
         kChange - 5 * kHour, 2 * kHour, kHour},
        {"spring forward, the time inside the skipped hour", -6 * kHour, -5 * kHour,
         kChange - 5 * kHour, 1800, 0},
        {"spring forward, the first skipped second", -6 * kHour, -5 * kHour, kChange - 5 * kHour, 0,
         0},
        {"spring forward, the last second before it", -6 * kHour, -5 * kHour, kChange - 5 * kHour,
         -1, -1},
        {"fall back, a time in the repeated hour: the first time", -5 * kHour, -6 * kHour,
         kChange - 5 * kHour, -1800, -1800},
        {"fall back, a time after the repeated hour", -5 * kHour, -6 * kHour, kChange - 5 * kHour,
         kHour, 2 * kHour},
        {"fall back, a time just past its second pass", -5 * kHour, -6 * kHour, kChange - 5 * kHour,
         0, kHour},
        {"fall back, seen from the second pass", -5 * kHour, -6 * kHour, kChange + 600,
         -kHour + 1800, 1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneChange zone{kChange, c.before, c.after};
        const ZoneClock clock{&readOneChange, &zone};
        const UnixSeconds now{c.now};
        const SessionSeconds wall{kChange + c.before + c.wallAfterChange};
        EXPECT_EQ(firstMomentReading(wall, now, clock.at(now), clock).value, kChange + c.moment);
    }
}

}  // namespace
}  // namespace korvel::veskar
