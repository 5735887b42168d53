/*
 * Checks how an evaluation, the rule settings and the account texts become the panel's strings,
 * bar fractions and flags. Most tests start from one evaluation with both rules on, change the
 * fields under test and compare exact texts, so a change of wording, separator or rounding in the
 * panel code shows up here. Whole panels, single rule rows, the account line and message panels
 * are each built directly. The last test keeps one panel and its source through a long run of
 * changes and compares it with a freshly built one after each refresh.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "panel/panel_model.h"
#include "rules/limits.h"
#include "settings/rule_settings.h"

namespace korvel::veskar {
namespace {

// Used for a fraction or a floor with no usable value. Ordered comparisons with NaN are false, so
// a check such as x < 0 does not catch it; the cases below expect a fraction of 0 and a dash for
// the floor.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fields are set one by one and need not agree with each other: daily used is 250 although the
// baseline less equity is 249.50. The panel shows the numbers as given, so a test can change one
// field without adjusting the rest. The alert levels stay at their initial value, which the full
// panel test expects to read "OK".
Evaluation bothRulesOn() {
    Evaluation e;
    e.rules[RuleId::DailyLoss].on = true;
    e.rules[RuleId::DailyLoss].limit = 1000;
    e.rules[RuleId::DailyLoss].used = 250;
    e.rules[RuleId::DailyLoss].left = 750;
    e.rules[RuleId::DailyLoss].usedFraction = 0.25;
    e.rules[RuleId::Drawdown].on = true;
    e.rules[RuleId::Drawdown].limit = 2000;
    e.rules[RuleId::Drawdown].left = 1500;
    e.rules[RuleId::Drawdown].usedFraction = 0.25;
    e.rules.drawdown.floor = 48000;
    e.equity = 49750.5;
    e.balance = 49800;
    e.openProfitLoss = -49.5;
    e.dailyBaseline = 50000;
    // 2 hours, 1 minute and 5 seconds (7200 + 60 + 5). The odd 5 seconds show that the countdown
    // drops seconds: the text is "2h 1m".
    e.secondsToReset = 7265;
    return e;
}

// A panel that nothing has filled yet must be fit to show: it has the title, no warning and no
// leftover text.
TEST(PanelModelTest, NewValuesCarryOnlyTheTitle) {
    const PanelModel panel;
    EXPECT_EQ(panel.title, "VESKAR");
    EXPECT_TRUE(panel.accountLine.empty());
    EXPECT_TRUE(panel.message.empty());
    EXPECT_FALSE(panel.messageIsWarning);
    EXPECT_TRUE(panel.lines.empty());
    EXPECT_TRUE(panel.notes.empty());
}

// Takes the path without a message: two rule rows in fixed order, daily loss first, then totals,
// countdown and the notes in the order given.
TEST(PanelModelTest, FullPanelFromAnEvaluation) {
    Evaluation e = bothRulesOn();
    e.notes = {"first note", "second note"};
    RuleSettings s;
    s.drawdownType = DrawdownType::Static;

    const PanelModel panel = buildPanel(e, s, "TR-55021", "Eval 50K", false);

    EXPECT_EQ(panel.title, "VESKAR");
    EXPECT_EQ(panel.accountLine, "TR-55021 | Eval 50K | account data");
    EXPECT_TRUE(panel.message.empty());
    // ASSERT ends the test here when the count is wrong, so the indexed reads below cannot run
    // past the vector.
    ASSERT_EQ(panel.lines.size(), 2u);
    EXPECT_EQ(panel.lines[0].label, "Daily loss");
    EXPECT_EQ(panel.lines[0].status, "OK");
    EXPECT_EQ(panel.lines[0].valueText, "750.00 left");
    // Amounts have two decimals and a comma between thousands; the percentage is a whole number
    // taken from the used fraction, 0.25 giving 25%.
    EXPECT_EQ(panel.lines[0].detail, "used 250.00 of 1,000.00 (25%)");
    EXPECT_DOUBLE_EQ(panel.lines[0].usedFraction, 0.25);
    EXPECT_EQ(panel.lines[1].label, "Drawdown");
    EXPECT_EQ(panel.lines[1].valueText, "1,500.00 left");
    EXPECT_EQ(panel.lines[1].detail, "floor 48,000.00, static");
    EXPECT_EQ(panel.totals, "Equity 49,750.50   Balance 49,800.00   Open P&L -49.50");
    EXPECT_EQ(panel.resetCountdown, "Resets in 2h 1m");
    EXPECT_EQ(panel.notes, (std::vector<std::string>{"first note", "second note"}));
}

// When input is needed, the message takes the place of rows, totals, countdown and notes, even
// though both rules are on and have values. The first note becomes the message and the others are
// not shown; without notes a fixed text asks for the input.
TEST(PanelModelTest, MissingInputMakesAWarningMessagePanel) {
    struct Case {
        const char* name;
        std::vector<std::string> notes;
        const char* message;
    };
    const Case cases[] = {
        {"no notes", {}, "Enter the account size or today's session start balance."},
        {"three notes", {"Note one.", "Note two.", "Note three."}, "Note one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Evaluation e = bothRulesOn();
        e.needsInput = true;
        e.fromChartSymbol = true;
        e.notes = c.notes;
        // The empty label leaves no gap in the account line: name, "simulated" and the source of
        // the data follow each other directly.
        const PanelModel panel = buildPanel(e, RuleSettings{}, "SIM-1", "", true);
        EXPECT_EQ(panel.message, c.message);
        EXPECT_TRUE(panel.messageIsWarning);
        EXPECT_EQ(panel.accountLine, "SIM-1 | simulated | chart symbol");
        EXPECT_TRUE(panel.lines.empty());
        EXPECT_TRUE(panel.totals.empty());
        EXPECT_TRUE(panel.resetCountdown.empty());
        EXPECT_TRUE(panel.notes.empty());
    }
}

// A rule that is off keeps its row, so the panel still has two lines. The amounts and the fraction
// of 0.25 left in the evaluation must not leak into it: the value text is empty and the bar is 0.
TEST(PanelModelTest, SwitchedOffRulesShowOff) {
    Evaluation e = bothRulesOn();
    e.rules[RuleId::DailyLoss].on = false;
    e.rules[RuleId::Drawdown].on = false;
    const PanelModel panel = buildPanel(e, RuleSettings{}, "A", "", false);
    ASSERT_EQ(panel.lines.size(), 2u);
    const char* details[] = {"no daily limit set", "no drawdown type set"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const PanelLine& line = panel.lines[i];
        EXPECT_FALSE(line.hasLevel);
        EXPECT_EQ(line.status, "OFF");
        EXPECT_EQ(line.detail, details[i]);
        EXPECT_TRUE(line.valueText.empty());
        EXPECT_EQ(line.usedFraction, 0);
    }
}

// The bar is held to the range 0 to 1 while the percentage in the text may go above 100: a
// fraction of 1.25 gives a full bar and "125%". NaN and negative fractions give 0 in both places.
TEST(PanelModelTest, DailyRowFractionsLevelsAndTexts) {
    struct Case {
        AlertLevel level;
        double fraction;
        double barFraction;
        const char* status;
        const char* value;
        const char* detail;
    };
    // The percentage is cut, not rounded: 0.999999 shows 99%, so a row that is not yet breached
    // does not read 100%. At BREACHED, "limit reached" replaces the amount left, even though the
    // evaluation still says 750.
    const Case cases[] = {
        {AlertLevel::BREACHED, 1.25, 1.0, "BREACHED", "limit reached",
         "used 250.00 of 1,000.00 (125%)"},
        {AlertLevel::OK, kNaN, 0.0, "OK", "750.00 left", "used 250.00 of 1,000.00 (0%)"},
        {AlertLevel::OK, -0.2, 0.0, "OK", "750.00 left", "used 250.00 of 1,000.00 (0%)"},
        {AlertLevel::WARNING, 0.75, 0.75, "WARNING", "750.00 left",
         "used 250.00 of 1,000.00 (75%)"},
        {AlertLevel::CRITICAL, 0.999999, 0.999999, "CRITICAL", "750.00 left",
         "used 250.00 of 1,000.00 (99%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        Evaluation e = bothRulesOn();
        // Level and fraction are set independently, as the row takes its status from the level and
        // does not work it out from the fraction. The used amount stays at 250, which shows that
        // the percentage is not computed from used and limit either.
        e.rules[RuleId::DailyLoss].level = c.level;
        e.rules[RuleId::DailyLoss].usedFraction = c.fraction;
        const PanelLine line = buildRuleLine(RuleId::DailyLoss, e, RuleSettings{}, 0);
        EXPECT_TRUE(line.hasLevel);
        EXPECT_EQ(line.level, c.level);
        EXPECT_EQ(line.status, c.status);
        EXPECT_DOUBLE_EQ(line.usedFraction, c.barFraction);
        EXPECT_EQ(line.valueText, c.value);
        EXPECT_EQ(line.detail, c.detail);
    }
}

// The drawdown row follows the same bounds as the daily one, with its own breach text: a fraction
// of 3.0 fills the bar and no more.
TEST(PanelModelTest, DrawdownRowFractionAndBreach) {
    Evaluation e = bothRulesOn();
    e.rules[RuleId::Drawdown].level = AlertLevel::BREACHED;
    e.rules[RuleId::Drawdown].usedFraction = 3.0;
    const PanelLine breached = buildRuleLine(RuleId::Drawdown, e, RuleSettings{}, 0);
    EXPECT_EQ(breached.status, "BREACHED");
    EXPECT_EQ(breached.valueText, "floor reached");
    EXPECT_DOUBLE_EQ(breached.usedFraction, 1.0);

    e.rules[RuleId::Drawdown].level = AlertLevel::WARNING;
    // An unusable fraction empties the bar but does not touch the status, which stays WARNING.
    e.rules[RuleId::Drawdown].usedFraction = kNaN;
    const PanelLine warning = buildRuleLine(RuleId::Drawdown, e, RuleSettings{}, 0);
    EXPECT_EQ(warning.status, "WARNING");
    EXPECT_EQ(warning.usedFraction, 0);
}

// The stop is the account size plus the offset; with an account size of 0 the daily baseline takes
// its place. So 0 gives 50,000 + 100 = 50,100 and 60,000 gives 60,100. A static floor shows no
// stop even with the switch on.
TEST(PanelModelTest, FloorStopTextOnlyForTrailingTypes) {
    struct Case {
        DrawdownType type;
        bool stopOn;
        double accountSize;
        const char* detail;
    };
    const Case cases[] = {
        {DrawdownType::Static, true, 50000, "floor 48,000.00, static"},
        {DrawdownType::TrailingIntraday, true, 0,
         "floor 48,000.00, intraday trailing, stops at 50,100.00"},
        {DrawdownType::TrailingEndOfDay, true, 60000,
         "floor 48,000.00, end-of-day trailing, stops at 60,100.00"},
        {DrawdownType::TrailingIntraday, false, 0, "floor 48,000.00, intraday trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        Evaluation e = bothRulesOn();  // daily baseline 50000
        RuleSettings s;
        s.drawdownType = c.type;
        s.floorStopsAtAccountSize = c.stopOn;
        s.floorStopOffset = 100;
        s.accountSize = c.accountSize;
        const PanelModel panel = buildPanel(e, s, "A", "", false);
        ASSERT_EQ(panel.lines.size(), 2u);
        EXPECT_EQ(panel.lines[1].detail, c.detail);
    }
}

// The dash replaces only the number; the drawdown type is still named after it.
TEST(PanelModelTest, FloorThatIsNotUsableShowsADash) {
    Evaluation e = bothRulesOn();
    e.rules.drawdown.floor = kNaN;
    RuleSettings s;
    s.drawdownType = DrawdownType::TrailingIntraday;
    EXPECT_EQ(buildRuleLine(RuleId::Drawdown, e, s, 0).detail, "floor -, intraday trailing");
}

// The parts are joined by " | ", and an empty label or a false simulated flag drops its part with
// its separator. An empty name becomes "no account", and the source of the data is always the last
// part.
TEST(PanelModelTest, AccountLineForms) {
    struct Case {
        const char* name;
        const char* label;
        bool simulated;
        bool chartSymbol;
        const char* line;
    };
    const Case cases[] = {
        {"SIM-1", "", true, false, "SIM-1 | simulated | account data"},
        {"", "", false, true, "no account | chart symbol"},
        {"TR-1", "Eval", true, true, "TR-1 | Eval | simulated | chart symbol"},
        {"TR-1", "Eval", false, false, "TR-1 | Eval | account data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(buildAccountLine(c.name, c.label, c.simulated, c.chartSymbol), c.line);
    }
}

// Unlike the account line builder, a message panel does not turn an empty account into "no
// account"; the caller's text is shown unchanged.
TEST(PanelModelTest, MessagePanelKeepsTheAccountTextAsGiven) {
    const PanelModel panel = buildMessagePanel("", "Select a trade account.", true);
    EXPECT_EQ(panel.title, "VESKAR");
    EXPECT_EQ(panel.accountLine, "");
    EXPECT_EQ(panel.message, "Select a trade account.");
    EXPECT_TRUE(panel.messageIsWarning);
    EXPECT_TRUE(panel.lines.empty());

    const PanelModel plain = buildMessagePanel("TR-55021", "Waiting.", false);
    EXPECT_EQ(plain.accountLine, "TR-55021");
    EXPECT_FALSE(plain.messageIsWarning);
    EXPECT_TRUE(plain.totals.empty());
    EXPECT_TRUE(plain.notes.empty());
}

// Every text, level and bar the panel shows, one line each.
std::vector<std::string> shown(const PanelModel& p) {
    // Turns a panel into plain strings, so two panels can be compared in one check and a failure
    // prints the differing entry. A field added to the panel has to be added here too, or the
    // refresh test will not notice when it goes stale.
    std::vector<std::string> out = {p.title,   p.accountLine,
                                    p.message, p.messageIsWarning ? "warning" : "",
                                    p.totals,  p.resetCountdown};
    for (const PanelLine& l : p.lines) {
        // std::to_string writes six decimals, so bar fractions that differ by less than that count
        // as equal here.
        out.push_back(l.label + "|" + (l.hasLevel ? "level " : "") +
                      std::to_string(static_cast<int>(l.level)) + "|" + l.status + "|" +
                      std::to_string(l.usedFraction) + "|" + l.valueText + "|" + l.detail);
    }
    out.insert(out.end(), p.notes.begin(), p.notes.end());
    return out;
}

// A panel refreshed call after call always equals one built afresh from the same values: it
// is rebuilt whenever anything it shows changed, and left alone otherwise.
TEST(PanelModelTest, RefreshedPanelEqualsAFreshOneAfterEveryChange) {
    struct Change {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing: everything a
        // change may touch comes in by reference.
        void (*apply)(Evaluation&, RuleSettings&, std::string& account, std::string& label,
                      bool& simulated);
    };
    // Each entry changes one input of the panel, some by very little: equity moves by 0.01, from
    // 49,750.50 to 49,750.51, and the countdown by 60 seconds, from 2h 1m to 2h 0m. A change need
    // not alter the shown text; the comparison with a fresh panel holds either way.
    const Change changes[] = {
        {"nothing", [](Evaluation&, RuleSettings&, std::string&, std::string&, bool&) {}},
        {"equity",
         [](Evaluation& e, RuleSettings&, std::string&, std::string&, bool&) { e.equity += 0.01; }},
        {"balance",
         [](Evaluation& e, RuleSettings&, std::string&, std::string&, bool&) { e.balance = 1; }},
        {"open", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                    bool&) { e.openProfitLoss = 12; }},
        {"daily left", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                          bool&) { e.rules[RuleId::DailyLoss].left = 10; }},
        {"daily used", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                          bool&) { e.rules[RuleId::DailyLoss].used = 990; }},
        {"daily limit", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                           bool&) { e.rules[RuleId::DailyLoss].limit = 2000; }},
        {"daily fraction", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                              bool&) { e.rules[RuleId::DailyLoss].usedFraction = 0.5; }},
        {"daily level", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                           bool&) { e.rules[RuleId::DailyLoss].level = AlertLevel::BREACHED; }},
        {"daily off", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                         bool&) { e.rules[RuleId::DailyLoss].on = false; }},
        {"drawdown left", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                             bool&) { e.rules[RuleId::Drawdown].left = 5; }},
        {"drawdown fraction", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                                 bool&) { e.rules[RuleId::Drawdown].usedFraction = 0.9; }},
        {"drawdown level", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                              bool&) { e.rules[RuleId::Drawdown].level = AlertLevel::CRITICAL; }},
        {"drawdown off", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                            bool&) { e.rules[RuleId::Drawdown].on = false; }},
        {"floor", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                     bool&) { e.rules.drawdown.floor = 47000; }},
        {"floor not usable", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                                bool&) { e.rules.drawdown.floor = kNaN; }},
        {"daily baseline", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                              bool&) { e.dailyBaseline = 51000; }},
        {"a minute less", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                             bool&) { e.secondsToReset -= 60; }},
        {"under a minute", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                              bool&) { e.secondsToReset = 59; }},
        {"a note", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                      bool&) { e.notes.push_back("a note"); }},
        {"needs input", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                           bool&) { e.needsInput = true; }},
        {"chart symbol", [](Evaluation& e, RuleSettings&, std::string&, std::string&,
                            bool&) { e.fromChartSymbol = true; }},
        {"drawdown type", [](Evaluation&, RuleSettings& s, std::string&, std::string&,
                             bool&) { s.drawdownType = DrawdownType::TrailingIntraday; }},
        {"floor stops", [](Evaluation&, RuleSettings& s, std::string&, std::string&,
                           bool&) { s.floorStopsAtAccountSize = false; }},
        {"stop offset", [](Evaluation&, RuleSettings& s, std::string&, std::string&,
                           bool&) { s.floorStopOffset = 100; }},
        {"account size", [](Evaluation&, RuleSettings& s, std::string&, std::string&,
                            bool&) { s.accountSize = 0; }},
        {"account",
         [](Evaluation&, RuleSettings&, std::string& a, std::string&, bool&) { a = "TR-2"; }},
        {"label", [](Evaluation&, RuleSettings&, std::string&, std::string& l,
                     bool&) { l = "Funded 100K"; }},
        {"simulated",
         [](Evaluation&, RuleSettings&, std::string&, std::string&, bool& sim) { sim = true; }},
    };
    Evaluation e = bothRulesOn();
    RuleSettings s;
    s.drawdownType = DrawdownType::TrailingEndOfDay;
    s.floorStopsAtAccountSize = true;
    s.accountSize = 50000;
    std::string account = "TR-55021";
    std::string label = "Eval 50K";
    bool simulated = false;
    PanelModel panel;
    // Belongs to this one panel and must be passed with it on every refresh, as it carries what
    // the refresh knows about the values shown last.
    PanelSource source;
    refreshPanel(panel, source, e, s, account, label, simulated);
    // The second round repeats every change on a panel and source that have already been through
    // all of them, so state left behind by an earlier refresh would show.
    for (int round = 0; round < 2; ++round) {
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name);
            c.apply(e, s, account, label, simulated);
            refreshPanel(panel, source, e, s, account, label, simulated);
            EXPECT_EQ(shown(panel), shown(buildPanel(e, s, account, label, simulated)));
            // Back to where it was: the panel follows.
            e = bothRulesOn();
            // The evaluation is replaced whole, but settings and account texts are set back field
            // by field. A new change that touches another setting needs its own line here, or it
            // carries over into the cases after it.
            s.drawdownType = DrawdownType::TrailingEndOfDay;
            s.floorStopsAtAccountSize = true;
            s.floorStopOffset = 0;
            s.accountSize = 50000;
            account = "TR-55021";
            label = "Eval 50K";
            simulated = false;
            refreshPanel(panel, source, e, s, account, label, simulated);
            EXPECT_EQ(shown(panel), shown(buildPanel(e, s, account, label, simulated)));
        }
    }

    // A message put in the panel's place is replaced by the next refresh.
    panel = buildMessagePanel(account, "waiting", false);
    // The inputs are the same as at the last refresh, so nothing in them tells that the panel was
    // overwritten. Clearing the flag forces the rebuild; code that writes to the panel directly
    // has to do the same.
    source.valid = false;
    refreshPanel(panel, source, e, s, account, label, simulated);
    EXPECT_EQ(shown(panel), shown(buildPanel(e, s, account, label, simulated)));
}

}  // namespace
}  // namespace korvel::veskar
