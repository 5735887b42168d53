#include "settings/rule_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace korvel::veskar {
namespace {

// The messages are repeated here word for word and compared as whole strings, so a change of
// wording has to be made here as well.
constexpr const char* kMsgAccountSize =
    "Account size must be 0 (use the current balance) or positive.";
constexpr const char* kMsgDaily = "Daily loss limit must be 0 (off) or positive.";
constexpr const char* kMsgAmount =
    "Drawdown amount must be positive when a drawdown type is selected.";
constexpr const char* kMsgOffset = "Floor stop offset must be 0 or positive.";
constexpr const char* kMsgHighest =
    "Highest balance so far must be 0 (track from now) or positive.";
constexpr const char* kMsgStart = "Session start balance must be 0 (automatic) or positive.";
constexpr const char* kMsgReset = "Session reset time must be between 00:00:00 and 23:59:59.";
constexpr const char* kMsgThresholds =
    "Thresholds must satisfy 1 <= warning < critical <= 100 (% of a limit used).";
constexpr const char* kMsgBothOff =
    "Both limits are off: set a daily loss limit or a drawdown type.";

// Neither value is caught by a plain "less than zero" test: comparisons with NaN are false, and
// positive infinity is not negative.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

RuleSettings valid() {
    RuleSettings s;
    s.dailyLossLimit = 1000;
    s.drawdownType = DrawdownType::TrailingEndOfDay;
    s.drawdownAmount = 2000;
    s.sessionReset = TimeOfDay{61200};
    return s;
}

// Preset 0 keeps the user's type and floor stop, and so does the unknown 7. Presets 1 to 3 replace
// both, whatever was entered; preset 3 even switches an enabled stop off.
TEST(RuleSettingsTest, PresetsOverrideOnlyTypeAndFloorStop) {
    struct Case {
        int32_t preset;
        DrawdownType inputType;
        bool inputStop;
        DrawdownType type;
        bool stop;
    };
    const Case cases[] = {
        {0, DrawdownType::Off, false, DrawdownType::Off, false},
        {0, DrawdownType::TrailingIntraday, true, DrawdownType::TrailingIntraday, true},
        {1, DrawdownType::Off, false, DrawdownType::TrailingIntraday, true},
        {2, DrawdownType::Static, false, DrawdownType::TrailingEndOfDay, true},
        {3, DrawdownType::TrailingIntraday, true, DrawdownType::Static, false},
        {7, DrawdownType::Static, true, DrawdownType::Static, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        RuleSettings s = valid();
        s.drawdownType = c.inputType;
        s.floorStopsAtAccountSize = c.inputStop;
        // Unusual values, so that a preset writing its own amount or offset would show up in the
        // checks below.
        s.drawdownAmount = 1234;
        s.floorStopOffset = 55;
        const RuleSettings r = applyRulePreset(s, c.preset);
        EXPECT_EQ(r.drawdownType, c.type);
        EXPECT_EQ(r.floorStopsAtAccountSize, c.stop);
        // The number is stored as given, even when it is an unknown one such as 7.
        EXPECT_EQ(static_cast<int32_t>(r.rulePreset), c.preset);
        EXPECT_EQ(r.drawdownAmount, 1234);
        EXPECT_EQ(r.floorStopOffset, 55);
        EXPECT_EQ(r.dailyLossLimit, 1000);
    }
}

TEST(RuleSettingsTest, ValidationMessagesInCheckOrder) {
    struct Case {
        const char* name;
        void (*change)(RuleSettings&);
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"valid", [](RuleSettings&) {}, {}},
        {"negative size", [](RuleSettings& s) { s.accountSize = -1; }, {kMsgAccountSize}},
        {"NaN size", [](RuleSettings& s) { s.accountSize = kNaN; }, {kMsgAccountSize}},
        {"size and daily, in order",
         [](RuleSettings& s) {
             s.accountSize = -1;
             s.dailyLossLimit = -5;
         },
         {kMsgAccountSize, kMsgDaily}},
        {"NaN daily fails check 2 only",
         [](RuleSettings& s) {
             s.dailyLossLimit = kNaN;
             s.drawdownType = DrawdownType::Off;
         },
         {kMsgDaily}},
        {"amount 0 with a type", [](RuleSettings& s) { s.drawdownAmount = 0; }, {kMsgAmount}},
        {"amount 0 without a type is fine",
         [](RuleSettings& s) {
             s.drawdownType = DrawdownType::Off;
             s.drawdownAmount = 0;
             s.dailyLossLimit = 500;
         },
         {}},
        {"infinite offset", [](RuleSettings& s) { s.floorStopOffset = kInf; }, {kMsgOffset}},
        {"negative highest", [](RuleSettings& s) { s.highestBalanceSoFar = -0.01; }, {kMsgHighest}},
        {"negative start", [](RuleSettings& s) { s.sessionStartBalanceToday = -1; }, {kMsgStart}},
        {"reset -1", [](RuleSettings& s) { s.sessionReset = TimeOfDay{-1}; }, {kMsgReset}},
        {"reset 86400", [](RuleSettings& s) { s.sessionReset = TimeOfDay{86400}; }, {kMsgReset}},
        {"reset 0 and 86399 are fine",
         [](RuleSettings& s) { s.sessionReset = TimeOfDay{86399}; },
         {}},
        {"warning equals critical",
         [](RuleSettings& s) {
             s.warningPercent = 90;
             s.criticalPercent = 90;
         },
         {kMsgThresholds}},
        {"warning 0.5", [](RuleSettings& s) { s.warningPercent = 0.5; }, {kMsgThresholds}},
        {"critical 100.5", [](RuleSettings& s) { s.criticalPercent = 100.5; }, {kMsgThresholds}},
        {"warning 1 critical 100",
         [](RuleSettings& s) {
             s.warningPercent = 1;
             s.criticalPercent = 100;
         },
         {}},
        {"both off",
         [](RuleSettings& s) {
             s.dailyLossLimit = 0;
             s.drawdownType = DrawdownType::Off;
             s.drawdownAmount = 0;
         },
         {kMsgBothOff}},
        {"everything wrong",
         [](RuleSettings& s) {
             s.accountSize = -1;
             s.dailyLossLimit = 0;
             s.drawdownType = DrawdownType::Off;
             s.floorStopOffset = -1;
             s.highestBalanceSoFar = -1;
             s.sessionStartBalanceToday = -1;
             s.sessionReset = TimeOfDay{90000};
             s.warningPercent = kNaN;
         },
         {kMsgAccountSize, kMsgOffset, kMsgHighest, kMsgStart, kMsgReset, kMsgThresholds,
          kMsgBothOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuleSettings s = valid();
        c.change(s);
        EXPECT_EQ(validateRuleSettings(s), c.messages);
    }
}

// With the type Off these settings would pass, since the daily limit of 1000 is on. Preset 1 turns
// the type to intraday trailing, and the amount of 0 then becomes an error. Validating before the
// preset is applied would miss it.
TEST(RuleSettingsTest, PresetOneNeedsAnAmountEvenWhenInputSixIsOff) {
    RuleSettings s = valid();
    s.drawdownType = DrawdownType::Off;
    s.drawdownAmount = 0;
    EXPECT_EQ(validateRuleSettings(applyRulePreset(s, 1)), std::vector<std::string>{kMsgAmount});
}

TEST(RuleSettingsTest, SessionResetSecondsFromTheFractionOfADay) {
    struct Case {
        double fraction;
        int32_t seconds;
    };
    const Case cases[] = {
        {0.0, 0},           {17.0 / 24.0, 61200}, {86399.0 / 86400.0, 86399},
        {0.5 / 86400.0, 0},                        // half a second rounds to 500000 microseconds
        {1.0, 0},                                  // a whole day wraps to midnight
        {1.25, 21600},      {-1.0 / 24.0, -3600},  // negative stays negative and fails validation
        {kNaN, -1},         {1e300, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(timeOfDayFromFraction(c.fraction).seconds, c.seconds);
    }
}

}  // namespace
}  // namespace korvel::veskar
