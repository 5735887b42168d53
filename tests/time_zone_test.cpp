// The host's conversion of UTC date-times into the local time of a zone rule text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "host/host.h"
#include "host/zone_names.h"
#include "rules/session_clock.h"

namespace korvel::veskar::sim {
namespace {

// The rule texts the study hands to the conversion.
const auto& kZoneRules = ::korvel::veskar::zoneRuleTable;

HostDateTime iso(const char* text) {
    HostDateTime t = 0;
    EXPECT_TRUE(parseIsoDateTime(text, t)) << text;
    return t;
}

// Offset of the rule in minutes at a UTC time.
int64_t offsetMinutes(const std::string& rule, HostDateTime utc) {
    return (convertToTimeZone(utc, rule) - utc) / 60000000;
}

TEST(TimeZoneConversion, HandCheckedTransitions) {
    struct Case {
        int zone;
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        {6, "2024-03-10T07:59:59Z", "2024-03-10T01:59:59Z"},  // last second of CST
        {6, "2024-03-10T08:00:00Z", "2024-03-10T03:00:00Z"},  // 02:00 CST becomes 03:00 CDT
        {6, "2024-11-03T06:59:59Z", "2024-11-03T01:59:59Z"},  // last second of CDT
        {6, "2024-11-03T07:00:00Z", "2024-11-03T01:00:00Z"},  // 02:00 CDT becomes 01:00 CST
        {6, "2024-07-01T12:00:00Z", "2024-07-01T07:00:00Z"},
        {6, "2024-01-01T23:00:00Z", "2024-01-01T17:00:00Z"},
        {10, "2024-03-31T00:59:59Z", "2024-03-31T00:59:59Z"},  // March with five Sundays
        {10, "2024-03-31T01:00:00Z", "2024-03-31T02:00:00Z"},
        {10, "2023-03-26T00:59:59Z", "2023-03-26T00:59:59Z"},  // March with four Sundays
        {10, "2023-03-26T01:00:00Z", "2023-03-26T02:00:00Z"},
        {10, "2024-10-27T00:59:59Z", "2024-10-27T01:59:59Z"},
        {10, "2024-10-27T01:00:00Z", "2024-10-27T01:00:00Z"},
        {25, "2024-10-05T15:59:59Z", "2024-10-06T01:59:59Z"},
        {25, "2024-10-05T16:00:00Z", "2024-10-06T03:00:00Z"},
        {25, "2024-04-06T15:59:59Z", "2024-04-07T02:59:59Z"},
        {25, "2024-04-06T16:00:00Z", "2024-04-07T02:00:00Z"},
        {25, "2023-12-31T13:00:00Z", "2024-01-01T00:00:00Z"},  // daylight time over new year
        {27, "2024-09-28T13:59:59Z", "2024-09-29T01:59:59Z"},
        {27, "2024-09-28T14:00:00Z", "2024-09-29T03:00:00Z"},
        {27, "2024-04-06T13:59:59Z", "2024-04-07T02:59:59Z"},
        {27, "2024-04-06T14:00:00Z", "2024-04-07T02:00:00Z"},
        {19, "2024-01-01T00:00:00Z", "2024-01-01T05:30:00Z"},
        {1, "2024-01-01T05:00:00Z", "2023-12-31T19:00:00Z"},
        {9, "2024-06-30T23:59:59Z", "2024-06-30T23:59:59Z"},
        {0, "2024-06-30T23:59:59Z", "2024-06-30T23:59:59Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kZoneRules[c.zone]) + " at " + c.utc);
        EXPECT_EQ(formatIsoDateTime(convertToTimeZone(iso(c.utc), kZoneRules[c.zone])), c.local);
    }
}

TEST(TimeZoneConversion, EveryTableRuleInWinterAndSummer) {
    // Offsets in minutes in mid-January and mid-July 2025.
    const int64_t expected[29][2] = {
        {0, 0},       {-600, -600}, {-540, -480}, {-480, -420}, {-420, -420}, {-420, -360},
        {-360, -300}, {-300, -240}, {-240, -180}, {0, 0},       {0, 60},      {60, 120},
        {120, 120},   {120, 180},   {180, 180},   {180, 180},   {240, 240},   {240, 240},
        {300, 300},   {330, 330},   {360, 360},   {420, 420},   {480, 480},   {540, 540},
        {600, 600},   {660, 600},   {720, 720},   {780, 720},   {0, 0},
    };
    const HostDateTime january = iso("2025-01-15T12:00:00Z");
    const HostDateTime july = iso("2025-07-15T12:00:00Z");
    for (int zone = 0; zone < 29; ++zone) {
        SCOPED_TRACE(std::to_string(zone) + " " + kZoneRules[zone]);
        EXPECT_EQ(offsetMinutes(kZoneRules[zone], january), expected[zone][0]);
        EXPECT_EQ(offsetMinutes(kZoneRules[zone], july), expected[zone][1]);
    }
}

TEST(TimeZoneConversion, UnreadableRulesLeaveTheTimeUnchanged) {
    const HostDateTime t = iso("2024-07-01T12:00:00Z") + 123456;
    for (const char* rule : {
             "",
             "CST",
             "-06",
             "C5T-06",
             "CST-06 ",
             "CST-06CDT",
             "CST-06CDT+01",
             "CST-06CDT+01,M3.2.0/02:00",
             "CST-06CDT+01,M13.2.0/02:00,M11.1.0/02:00",
             "CST-06CDT+01,M3.6.0/02:00,M11.1.0/02:00",
             "CST-06CDT+01,M3.2.7/02:00,M11.1.0/02:00",
             "CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00,",
             "CST-06CDT+01,J60/02:00,M11.1.0/02:00",
             "IST+05:60",
         }) {
        SCOPED_TRACE(rule);
        EXPECT_EQ(convertToTimeZone(t, rule), t);
    }
}

TEST(TimeZoneConversion, KeepsFractionsOfASecondAndDefaults) {
    const HostDateTime t = iso("2024-07-01T12:00:00Z") + 654321;
    EXPECT_EQ(convertToTimeZone(t, "IST+05:30"), t + 19800LL * 1000000);
    // Without a sign the offset is east; without an amount daylight time adds an hour, and
    // without a time a transition happens at 02:00.
    EXPECT_EQ(convertToTimeZone(t, "XYZ3"), t + 3LL * 3600 * 1000000);
    EXPECT_EQ(convertToTimeZone(t, "CST-06CDT,M3.2.0,M11.1.0"), t - 5LL * 3600 * 1000000);
    EXPECT_EQ(convertToTimeZone(iso("2024-03-10T07:59:59Z"), "CST-06CDT,M3.2.0,M11.1.0"),
              iso("2024-03-10T01:59:59Z"));
    // Before 1970 too.
    EXPECT_EQ(formatIsoDateTime(convertToTimeZone(iso("1960-07-01T12:00:00Z"), kZoneRules[6])),
              "1960-07-01T07:00:00Z");
}

#ifndef _WIN32

// Switches the process's TZ to a zone of the system database for the life of the object.
class SystemZone {
  public:
    explicit SystemZone(const char* name) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        setenv("TZ", name, 1);
        tzset();
    }
    SystemZone(const SystemZone&) = delete;
    SystemZone& operator=(const SystemZone&) = delete;
    ~SystemZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    static int64_t offsetSeconds(int64_t unixSeconds) {
        const time_t t = static_cast<time_t>(unixSeconds);
        tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    }

  private:
    std::optional<std::string> saved_;
};

TEST(TimeZoneConversion, AgreesWithTheSystemZoneDatabase) {
    struct Case {
        const char* name;
        int zone;
    };
    const Case cases[] = {
        {"America/Chicago", 6}, {"Europe/London", 10},    {"Australia/Sydney", 25},
        {"Asia/Kolkata", 19},   {"Pacific/Auckland", 27}, {"America/New_York", 7},
        {"Europe/Berlin", 11},  {"Europe/Helsinki", 13},  {"America/Los_Angeles", 3},
    };
    const std::filesystem::path database = "/usr/share/zoneinfo";
    if (!std::filesystem::exists(database / "America/Chicago")) {
        GTEST_SKIP() << "no zone database";
    }
    const int64_t from2023 = 1672531200;  // 2023-01-01
    const int64_t to2027 = 1798761600;    // 2027-01-01
    const int64_t from2008 = 1199145600;  // 2008-01-01
    const int64_t to2038 = 2145916800;    // 2038-01-01
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!std::filesystem::exists(database / c.name)) {
            continue;
        }
        SystemZone zone(c.name);
        int mismatches = 0;
        std::ostringstream first;
        const auto check = [&](int64_t t) {
            const HostDateTime utc = hostDateTimeFromUnix(UnixSeconds{t});
            const int64_t ours =
                unixFromHostDateTime(convertToTimeZone(utc, kZoneRules[c.zone])).value - t;
            const int64_t system = SystemZone::offsetSeconds(t);
            if (ours != system && mismatches++ < 5) {
                first << formatIsoDateTime(utc) << ": " << ours << " vs " << system << "\n";
            }
        };
        // Every quarter of an hour over four years, and every 7 hours 13 minutes for thirty.
        for (int64_t t = from2023; t < to2027; t += 900) {
            check(t);
        }
        for (int64_t t = from2008; t < to2038; t += 7 * 3600 + 13 * 60) {
            check(t);
        }
        EXPECT_EQ(mismatches, 0) << first.str();
    }
}

// The host's zone list carries the study's rule text for every index: the study and the host
// share no code, so this is where a zone added or changed on one side only shows.
TEST(TimeZoneConversion, HostZoneRulesAreTheStudys) {
    ASSERT_EQ(hostZones.size(), kZoneRules.size());
    for (size_t i = 0; i < hostZones.size(); ++i) {
        EXPECT_STREQ(hostZones[i].rule, kZoneRules[i]) << i;
    }
}

// The names the host shows for zone indexes (veskar-sim zones, scenarios) name the zones whose
// rules the study hands over for those indexes, as the rules stand today.
TEST(TimeZoneConversion, HostZoneNamesAgreeWithTheStudysRules) {
    const std::filesystem::path database = "/usr/share/zoneinfo";
    if (!std::filesystem::exists(database / "America/Chicago")) {
        GTEST_SKIP() << "no zone database";
    }
    int named = 0;
    for (size_t i = 0; i < hostZones.size(); ++i) {
        const char* name = hostZones[i].name;
        if (name[0] == '\0') {
            EXPECT_STREQ(kZoneRules[i], "") << i;
            continue;
        }
        ++named;
        SCOPED_TRACE(std::to_string(i) + " " + name);
        EXPECT_EQ(zoneIndexByName(name), static_cast<int32_t>(i));
        if (!std::filesystem::exists(database / name)) {
            continue;
        }
        SystemZone zone(name);
        int mismatches = 0;
        // Every hour of 2023 to 2026.
        for (int64_t t = 1672531200; t < 1798761600; t += 3600) {
            const HostDateTime utc = hostDateTimeFromUnix(UnixSeconds{t});
            const int64_t ours =
                unixFromHostDateTime(convertToTimeZone(utc, kZoneRules[i])).value - t;
            mismatches += ours != SystemZone::offsetSeconds(t) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_EQ(named, 27);
    EXPECT_EQ(zoneIndexByName(""), -1);
    EXPECT_EQ(zoneIndexByName("america/chicago"), -1);
}

// Each alias a scenario may name keeps the clock of the listed zone it is read as, every hour of
// 2023 to 2026, in the system's zone database; the listed names themselves stay as they are.
TEST(TimeZoneConversion, ZoneAliasesKeepTheClockOfTheirListedZone) {
    const std::filesystem::path database = "/usr/share/zoneinfo";
    if (!std::filesystem::exists(database / "America/Chicago")) {
        GTEST_SKIP() << "no zone database";
    }
    int checked = 0;
    for (const ZoneAlias& alias : zoneAliases) {
        SCOPED_TRACE(std::string(alias.alias) + " " + alias.name);
        const int32_t index = zoneIndexByNameOrAlias(alias.alias);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(hostZones[static_cast<size_t>(index)].name, alias.name);
        EXPECT_EQ(zoneIndexByName(alias.alias), -1);
        if (!std::filesystem::exists(database / alias.alias)) {
            continue;
        }
        ++checked;
        SystemZone zone(alias.alias);
        int mismatches = 0;
        for (int64_t t = 1672531200; t < 1798761600; t += 3600) {
            const HostDateTime utc = hostDateTimeFromUnix(UnixSeconds{t});
            const int64_t ours =
                unixFromHostDateTime(convertToTimeZone(utc, kZoneRules[static_cast<size_t>(index)]))
                    .value -
                t;
            mismatches += ours != SystemZone::offsetSeconds(t) ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_GT(checked, 60);
    EXPECT_EQ(zoneIndexByNameOrAlias("America/Chicago"), zoneIndexByName("America/Chicago"));
    EXPECT_EQ(zoneIndexByNameOrAlias("us/eastern"), -1);
}

// A name that is no listed zone nor alias is answered with the nearest listed names: a typing
// slip in the name, in an alias, a city without its region, a name in other letter case.
TEST(TimeZoneConversion, UnknownZoneNamesGetTheNearestListedNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"US/Estern", "America/New_York"}, {"America/New York", "America/New_York"},
        {"Chicago", "America/Chicago"},    {"america/chicago", "America/Chicago"},
        {"Europe/Londn", "Europe/London"}, {"CST6CDT ", "America/Chicago"},
    };
    for (const auto& [written, nearest] : cases) {
        SCOPED_TRACE(written);
        EXPECT_EQ(zoneIndexByNameOrAlias(written), -1);
        const std::vector<std::string> names = nearestZoneNames(written);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names.front(), nearest);
        EXPECT_EQ(
            unknownZoneText(written).rfind(
                std::string("not \"") + written + "\" (the nearest listed names: " + nearest, 0),
            0u);
    }
}

#else

TEST(TimeZoneConversion, AgreesWithTheSystemZoneDatabase) {
    GTEST_SKIP() << "the system zone database is not reachable by name here";
}

#endif

}  // namespace
}  // namespace korvel::veskar::sim
