// The state file across the upgrade from 1.0.0 and back, through the host: this build goes on
// with every value a 1.0.0 file holds, and 1.0.0's reader takes from a file of several groups
// the group of the latest trade day.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/registration.h"
#include "settings/zone_rules.h"
#include "store/stored_text.h"
#include "store/stored_values.h"
#include "study_fixture.h"
#include "test_files.h"

namespace korvel::veskar::testing {
namespace {

// Written by the 1.0.0 build (commit ffd19ad, the last before the file's groups): its veskar-sim
// played tests/fixtures/state-1.0.0.json, and this is the data/KorvelVeskar/EVAL-50K.state it
// left. Three trade days of a 50,000 evaluation, trailing intraday 2,000 that stops at the
// account size, daily limit 1,000, targets 3,000, 5 days and best day 40 %: the third day
// (2024-03-06) began at 51,400, rose to an equity of 51,990 and closed at 50,550, both rules
// told WARNING; two days counted, the best one 800.
const std::filesystem::path kFixture =
    std::filesystem::path(VESKAR_SOURCE_DIR) / "tests" / "fixtures" / "state-1.0.0.txt";
constexpr const char* kAccount = "EVAL-50K";
// The trade day of 2024-03-06 as the file counts it (the day its session began).
constexpr int64_t kFixtureDay = 19787;
// 2024-03-06 16:00 UTC, 10:00 in Chicago: the fixture's trade day, after its last save.
constexpr int64_t kAfterFixtureUnix = 1709740800;

// The inputs the fixture was played with.
void evaluation(sim::Chart& c) {
    c.setInputInt(kInputRulePreset, 1);
    c.setInputDouble(kInputAccountSize, 50000);
    c.setInputDouble(kInputDailyLossLimit, 1000);
    c.setInputDouble(kInputDrawdownAmount, 2000);
    c.setInputDouble(kInputProfitTarget, 3000);
    c.setInputInt(kInputMinimumTradingDays, 5);
    c.setInputFloat(kInputBestDayPercent, 40);
}

class Upgrade : public StudyFixture {
  protected:
    // A chart with the fixture's inputs on the fixture's file, evaluated after its last save.
    sim::Chart& chartOnFixture() {
        const std::string fixture = fileText(kFixture);
        EXPECT_FALSE(fixture.empty()) << kFixture;
        std::filesystem::create_directories(stateFolder());
        putFileText(stateFolder() / (std::string(kAccount) + ".state"), fixture);
        host.now = hostDateTimeFromUnix(UnixSeconds{kAfterFixtureUnix});
        sim::Chart& c = addChart(kAccount, 50550);
        evaluation(c);
        settleAndEvaluate(c);
        return c;
    }

    static double outputOf(sim::Chart& c, int32_t output) { return c.output(output).values.at(0); }

    int linesWith(const std::string& part) const {
        int count = 0;
        for (const std::string& line : messages()) {
            count += line.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    int alertsWith(const std::string& part) const {
        int count = 0;
        for (const sim::AlertEntry& a : host.alerts()) {
            count += a.text.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
};

TEST_F(Upgrade, EveryValueOfA100FileCarriesOver) {
    sim::Chart& c = chartOnFixture();

    // Nothing refused, no day started: the chart goes on with the file's.
    EXPECT_EQ(linesWith("could not be read"), 0);
    EXPECT_EQ(linesWith("Started for trade date"), 0);
    EXPECT_EQ(linesWith("New session"), 0);
    // The day's start 51,400: 850 of the limit used.
    EXPECT_EQ(outputOf(c, kOutputDailyLeft), 150);
    // The peak 51,990 of the intraday floor.
    EXPECT_EQ(outputOf(c, kOutputFloor), 49990);
    EXPECT_EQ(outputOf(c, kOutputDrawdownLeft), 560);
    // Two days counted and today traded; the best day 800.
    EXPECT_EQ(outputOf(c, kOutputTradingDays), 3);
    EXPECT_EQ(outputOf(c, kOutputBestDay), 800);

    const StoredValues& stored = state(c)->stored;
    EXPECT_EQ(stored.tradeDay, kFixtureDay);
    EXPECT_EQ(stored.accountSize, 50000);
    EXPECT_FALSE(stored.accountSizeFromBalance);
    EXPECT_EQ(stored.sessionStartBalance, 51400);
    EXPECT_EQ(stored.sessionStartEquity, 51400);
    EXPECT_EQ(stored.sessionStartSource, SessionStartSource::RollOver);
    EXPECT_EQ(stored.highestEquity, 51990);
    EXPECT_EQ(stored.highestClose, 51400);
    EXPECT_EQ(stored.lastBalance, 50550);
    EXPECT_EQ(stored.levelAlerted[RuleId::DailyLoss], 1);
    EXPECT_EQ(stored.levelAlerted[RuleId::Drawdown], 1);
    EXPECT_EQ(stored.tradingDaysCounted, 2);
    EXPECT_TRUE(stored.tradedToday);
    EXPECT_EQ(stored.bestDay, 800);

    // The day closes as the third trading day, from the file's start; the best day stays 800.
    advanceSeconds(24 * 3600);
    settleAndEvaluate(c);
    EXPECT_EQ(linesWith("Day closed 2024-03-06 | profit -850.00 | trading days 3"), 1);
    EXPECT_EQ(linesWith("New session 2024-03-07 | start balance 50,550.00 | highest close "
                        "51,400.00"),
              1);
    EXPECT_EQ(outputOf(c, kOutputBestDay), 800);
    EXPECT_EQ(outputOf(c, kOutputFloor), 49990);
}

// The daily rule is at the settings that were the defaults: its WARNING of the file was told.
TEST_F(Upgrade, ALevelToldBy100IsNotToldAgainAndTheNextOneIs) {
    sim::Chart& c = chartOnFixture();
    EXPECT_EQ(linesWith("Daily loss WARNING"), 0);
    EXPECT_EQ(alertsWith("Daily loss"), 0);

    advanceSeconds(60);
    host.accounts[kAccount].cashBalance = 50450;
    settleAndEvaluate(c);
    EXPECT_EQ(linesWith("Daily loss CRITICAL | used 950.00 of 1,000.00 (95%)"), 1);
    EXPECT_EQ(alertsWith("Daily loss CRITICAL"), 1);
    EXPECT_EQ(linesWith("Daily loss WARNING"), 0);
}

// A 1.0.0 file has no keys of its chart's settings, and its bytes are those of a file of this
// build written by one chart at the default settings: a chart whose drawdown settings are not
// the defaults (here the intraday preset and an account size) cannot tell it from another
// chart's group. It shares the day (start, peaks, counts) but tells the drawdown's WARNING of
// the day once more, never less: taking another chart's told level as its own could hide one.
// The 1.0.0 record stays in the file as a group no chart writes; its last balance, saved without
// a time, never passes for a later one than the chart's own: the day closes at 50,450.
TEST_F(Upgrade, UnderOtherThanTheDefaultSettingsALevelIsToldOnceMoreAndTheDayClosesRight) {
    sim::Chart& c = chartOnFixture();
    EXPECT_EQ(linesWith("Drawdown WARNING"), 1);
    EXPECT_EQ(alertsWith("Drawdown WARNING"), 1);
    EXPECT_EQ(outputOf(c, kOutputFloor), 49990);

    advanceSeconds(60);
    host.accounts[kAccount].cashBalance = 50450;
    settleAndEvaluate(c);
    advanceSeconds(24 * 3600);
    settleAndEvaluate(c);
    EXPECT_EQ(linesWith("Day closed 2024-03-06 | profit -950.00 | trading days 3"), 1);
    EXPECT_EQ(linesWith("New session 2024-03-07 | start balance 50,450.00"), 1);
    EXPECT_EQ(linesWith("Drawdown WARNING"), 2);  // and on the new day, as every day
}

// For the same reason "Target REACHED", told once per evaluation, is told once more after the
// upgrade (the targets on are never the default settings), and then never again. The fixture
// as 1.0.0 writes it once the target is reached: five days counted, the day up 100 at 53,500.
TEST_F(Upgrade, ATargetReachedUnder100IsToldOnceMoreThenNotAgain) {
    std::string text = fileText(kFixture);
    for (const auto& [from, to] : {std::pair{"tdays=2;", "tdays=5;"},
                                   {"dsb=51400000000;", "dsb=53400000000;"},
                                   {"dse=51400000000;", "dse=53400000000;"},
                                   {"heq=51990000000;", "heq=53500000000;"},
                                   {"last=50550000000;", "last=53500000000;"}}) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), std::string_view(from).size(), to);
    }
    text += "tgt=1;\n";
    std::filesystem::create_directories(stateFolder());
    putFileText(stateFolder() / (std::string(kAccount) + ".state"), text);
    host.now = hostDateTimeFromUnix(UnixSeconds{kAfterFixtureUnix});
    sim::Chart& c = addChart(kAccount, 53500);
    evaluation(c);
    settleAndEvaluate(c);
    EXPECT_EQ(outputOf(c, kOutputTargetState), 1);
    EXPECT_EQ(linesWith("Target REACHED"), 1);
    EXPECT_EQ(alertsWith("Target REACHED"), 1);
    // A restart and a new day: the reach is this build's own record now.
    std::string error;
    ASSERT_TRUE(host.restart(error)) << error;
    advanceSeconds(24 * 3600);
    settleAndEvaluate(c);
    EXPECT_EQ(outputOf(c, kOutputTargetState), 1);
    EXPECT_EQ(linesWith("Target REACHED"), 1);
    EXPECT_EQ(alertsWith("Target REACHED"), 1);
}

// The reader of 1.0.0 (src/store/stored_values.cpp and state_file.cpp at ffd19ad), written out
// rule by rule, so that the file this build writes is checked against what 1.0.0 takes of it:
// - the file is cut at each ';'; a piece's leading line breaks and spaces are skipped, an empty
//   piece is passed over, and a piece without '=' or with an empty key refuses the whole file;
// - it knows 25 keys: the 18 of the first format, which must all be there, and 7 optional ones
//   (resets, tdays, tday, best, tgt, tgr, reset), which read as their default when missing;
// - a key it does not know is ignored: every key with a group suffix (day.1) and every key added
//   after it (rda, lat, src, rdk, tgk, trd, ...);
// - of a known key given twice, the last value counts;
// - each value must read in its form: v is 1, a flag 0 or 1, a whole number within its range,
//   money as whole millionths in 64 bits (without the bounds added since), the session as
//   "<seconds 0-86399>,<zone index>"; one that does not refuses the whole file;
// - the record is taken only when acc is the chart's account; a file refused is reported as one
//   that "could not be read, starting fresh".
using Read100 = bool (*)(std::string_view text, StoredValues& values);

struct Key100 {
    std::string_view key;
    bool required;
    Read100 read;
};

template <auto Member>
bool money100(std::string_view text, StoredValues& values) {
    return parseMicroUnits(text, values.*Member);
}

template <auto Member>
bool flag100(std::string_view text, StoredValues& values) {
    return parseStoredFlag(text, values.*Member);
}

bool whole100(std::string_view text, int64_t minimum, int64_t maximum, int64_t& out) {
    return parseStoredInteger(text, minimum, maximum, out);
}

const Key100 kKeys100[] = {
    {"v", true,
     [](std::string_view t, StoredValues&) {
         int64_t version = 0;
         return whole100(t, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max(), version) &&
                version == 1;
     }},
    {"acc", true,
     [](std::string_view t, StoredValues& v) { return unescapeStoredText(t, v.account); }},
    {"init", true, flag100<&StoredValues::initialised>},
    {"day", true,
     [](std::string_view t, StoredValues& v) {
         return whole100(t, -100000000, 100000000, v.tradeDay);
     }},
    {"size", true, money100<&StoredValues::accountSize>},
    {"sizebal", true, flag100<&StoredValues::accountSizeFromBalance>},
    {"dsb", true, money100<&StoredValues::sessionStartBalance>},
    {"dse", true, money100<&StoredValues::sessionStartEquity>},
    {"dss", true,
     [](std::string_view t, StoredValues& v) {
         int64_t source = 0;
         const bool read = whole100(t, 0, 3, source);
         v.sessionStartSource = static_cast<SessionStartSource>(source);
         return read;
     }},
    {"manual", true, money100<&StoredValues::manualStartBalance>},
    {"heq", true, money100<&StoredValues::highestEquity>},
    {"hcl", true, money100<&StoredValues::highestClose>},
    {"last", true, money100<&StoredValues::lastBalance>},
    {"ledinit", true, flag100<&StoredValues::ledgerInitialised>},
    {"ledbase", true, money100<&StoredValues::ledgerBase>},
    {"ledcum", true, money100<&StoredValues::ledgerCumulative>},
    {"rd", true,
     [](std::string_view t, StoredValues& v) {
         int64_t level = 0;
         const bool read = whole100(t, 0, 3, level);
         v.levelAlerted[RuleId::DailyLoss] = static_cast<int32_t>(level);
         return read;
     }},
    {"rdd", true,
     [](std::string_view t, StoredValues& v) {
         int64_t level = 0;
         const bool read = whole100(t, 0, 3, level);
         v.levelAlerted[RuleId::Drawdown] = static_cast<int32_t>(level);
         return read;
     }},
    {"resets", false,
     [](std::string_view t, StoredValues& v) { return whole100(t, 0, 1000000000, v.resetCount); }},
    {"tdays", false,
     [](std::string_view t, StoredValues& v) {
         int64_t days = 0;
         const bool read = whole100(t, 0, 100000, days);
         v.tradingDaysCounted = static_cast<int32_t>(days);
         return read;
     }},
    {"tday", false, flag100<&StoredValues::tradedToday>},
    {"best", false, money100<&StoredValues::bestDay>},
    {"tgt", false, flag100<&StoredValues::targetAlerted>},
    {"tgr", false, flag100<&StoredValues::raiseAlertedToday>},
    {"reset", false,
     [](std::string_view t, StoredValues& v) {
         const size_t comma = t.find(',');
         int64_t seconds = 0;
         int64_t zone = 0;
         if (comma == std::string_view::npos || !whole100(t.substr(0, comma), 0, 86399, seconds) ||
             !whole100(t.substr(comma + 1), 0, static_cast<int64_t>(zoneRuleTable.size()) - 1,
                       zone)) {
             return false;
         }
         v.session = {TimeOfDay{static_cast<int32_t>(seconds)}, static_cast<int32_t>(zone)};
         return true;
     }},
};

std::optional<StoredValues> readAs100(std::string_view text) {
    constexpr size_t kKeys = std::size(kKeys100);
    std::optional<std::string_view> found[kKeys];
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        while (!piece.empty() && (piece[0] == '\n' || piece[0] == '\r' || piece[0] == ' ')) {
            piece.remove_prefix(1);
        }
        if (piece.empty()) {
            continue;
        }
        const size_t equals = piece.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        for (size_t i = 0; i < kKeys; ++i) {
            if (kKeys100[i].key == piece.substr(0, equals)) {
                found[i] = piece.substr(equals + 1);
            }
        }
    }
    StoredValues values;
    for (size_t i = 0; i < kKeys; ++i) {
        if (!found[i] ? kKeys100[i].required : !kKeys100[i].read(*found[i], values)) {
            return std::nullopt;
        }
    }
    return values;
}

// The values of a record that 1.0.0's file holds.
void expectSame100Values(const StoredValues& read, const StoredValues& group) {
    EXPECT_EQ(read.account, group.account);
    EXPECT_EQ(read.initialised, group.initialised);
    EXPECT_EQ(read.tradeDay, group.tradeDay);
    EXPECT_EQ(read.accountSize, group.accountSize);
    EXPECT_EQ(read.accountSizeFromBalance, group.accountSizeFromBalance);
    EXPECT_EQ(read.sessionStartBalance, group.sessionStartBalance);
    EXPECT_EQ(read.sessionStartEquity, group.sessionStartEquity);
    EXPECT_EQ(read.sessionStartSource, group.sessionStartSource);
    EXPECT_EQ(read.manualStartBalance, group.manualStartBalance);
    EXPECT_EQ(read.highestEquity, group.highestEquity);
    EXPECT_EQ(read.highestClose, group.highestClose);
    EXPECT_EQ(read.lastBalance, group.lastBalance);
    EXPECT_EQ(read.ledgerInitialised, group.ledgerInitialised);
    EXPECT_EQ(read.ledgerBase, group.ledgerBase);
    EXPECT_EQ(read.ledgerCumulative, group.ledgerCumulative);
    EXPECT_EQ(read.levelAlerted, group.levelAlerted);
    EXPECT_EQ(read.resetCount, group.resetCount);
    EXPECT_EQ(read.tradingDaysCounted, group.tradingDaysCounted);
    EXPECT_EQ(read.tradedToday, group.tradedToday);
    EXPECT_EQ(read.bestDay, group.bestDay);
    EXPECT_EQ(read.targetAlerted, group.targetAlerted);
    EXPECT_EQ(read.raiseAlertedToday, group.raiseAlertedToday);
    EXPECT_EQ(read.session, group.session);
}

TEST(Upgrade100Reader, ReadsTheFixtureAsThisBuildDoes) {
    const std::string text = fileText(kFixture);
    const std::optional<StoredValues> read = readAs100(text);
    ASSERT_TRUE(read.has_value()) << text;
    StoredValues parsed;
    ASSERT_TRUE(parseStoredValues(text, parsed)) << text;
    expectSame100Values(*read, parsed);
}

// Two charts on one account: one with the default session (17:00 Chicago), one whose day begins
// at 15:00 Chicago with a personal daily limit of 500. At 15:30 Chicago the second is on the next
// trade day; the first saves after it. Group 0 of the file, the only one 1.0.0 reads, is the
// second chart's: the latest trade day's.
TEST_F(Upgrade, A100ReaderTakesTheLatestTradeDaysGroupOfAFileOfSeveral) {
    constexpr const char* kShared = "TR-55021";
    sim::Chart& program = addChart(kShared, 50000);
    program.setInputDouble(kInputAccountSize, 50000);
    sim::Chart& early = addChart(kShared, 50000);
    early.setInputDouble(kInputAccountSize, 50000);
    early.setInputDouble(kInputDailyLossLimit, 500);
    early.setInputTime(kInputSessionReset, 15.0 / 24, 6);

    // 06:00 Chicago: both on the trade day of 2024-01-02.
    settleAndEvaluate(program);
    settleAndEvaluate(early);
    // 14:30: 400 down, WARNING of the 500 limit.
    advanceSeconds(8 * 3600 + 30 * 60);
    host.accounts[kShared].cashBalance = 49600;
    settleAndEvaluate(program);
    settleAndEvaluate(early);
    // 15:30: the early chart's next day begins; the program's chart saves last.
    advanceSeconds(3600);
    host.accounts[kShared].cashBalance = 49700;
    settleAndEvaluate(early);
    settleAndEvaluate(program);

    const std::string text = fileText(stateFolder() / (std::string(kShared) + ".state"));
    ASSERT_NE(text.find("\nday.1="), std::string::npos) << text;
    std::vector<StoredValues> groups;
    ASSERT_TRUE(parseStoredGroups(text, groups)) << text;
    ASSERT_EQ(groups.size(), 2u) << text;
    const StoredValues* latest = &groups[0];
    for (const StoredValues& g : groups) {
        latest = g.tradeDay > latest->tradeDay ? &g : latest;
    }
    EXPECT_EQ(latest->tradeDay, state(early)->stored.tradeDay);
    EXPECT_GT(latest->tradeDay, state(program)->stored.tradeDay);

    const std::optional<StoredValues> read = readAs100(text);
    ASSERT_TRUE(read.has_value()) << text;
    expectSame100Values(*read, *latest);
    // The early chart's own: its session, and its new day, on which nothing was told yet.
    EXPECT_EQ(read->session.reset.seconds, 15 * 3600) << text;
    EXPECT_EQ(read->levelAlerted[RuleId::DailyLoss], 0) << text;
    EXPECT_EQ(read->highestEquity, 50000) << text;
}

}  // namespace
}  // namespace korvel::veskar::testing
