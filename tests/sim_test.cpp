// Runs the built veskar-sim as a process: bad scenarios and the shipped examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "host/host.h"
#include "host/zone_names.h"
#include "png_image.h"
#include "rules/session_clock.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using korvel::veskar::testing::fileText;

// Binary mode keeps line ends as given, so line numbers and columns in expected errors hold. An
// existing file is replaced, and the stream closes on return, before the simulator is started to
// read it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A final line end adds no empty line, and empty text gives no lines. An alerts.log without alerts
// therefore has size 0, which is what a case with no expected alerts compares against.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// exitCode stays -1 unless the process ended by itself, so a run killed by a signal matches none
// of the codes 0, 1 and 2 that the tests expect.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct TradesCase;

class SimProcess : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        // A skip returns from SetUp with dir_ still empty, which TearDown relies on.
        GTEST_SKIP() << "the simulator is run as a process by the native tests only";
#else
        // The link leads to the running test program, so the simulator is found beside it whatever
        // the working folder is.
        sim_ = fs::read_symlink("/proc/self/exe").parent_path() / "veskar-sim";
        if (!fs::exists(sim_)) {
            GTEST_SKIP() << "veskar-sim is not built next to the tests: " << sim_;
        }
        // Two random numbers in the folder name keep tests that run at the same time in separate
        // processes from sharing files.
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("veskar-sim-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
#endif
    }

    // Also runs after a skip, when dir_ is empty and there is nothing to remove. The error code
    // form keeps a failed removal from throwing out of the clean-up.
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) {
            fs::remove_all(dir_, ec);
        }
    }

    // arguments is pasted into a shell command as it stands, so callers must put single quotes
    // round paths themselves. An empty string starts the simulator with no arguments at all.
    RunResult run(const std::string& arguments) {
        RunResult r;
#ifndef _WIN32
        fs::path out = dir_ / "stdout.txt";
        fs::path err = dir_ / "stderr.txt";
        // The output redirections come last and are quoted like the program path, so a folder name
        // with spaces stays one word.
        std::string command = "'" + sim_.string() + "' " + arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        // std::system returns a wait status and not the exit code; the macros take the code out of
        // it, and an end by signal becomes -1.
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = fileText(out);
        r.err = fileText(err);
#else
        (void)arguments;
#endif
        return r;
    }

    // VESKAR_SOURCE_DIR comes from the build, so the examples are read from the source tree and
    // not from a copy beside the test program.
    static fs::path exampleDir() {
        return fs::path(VESKAR_SOURCE_DIR) / "examples";
    }

    // Plays a trades case in a folder of its own (more files beside f.csv and b.csv when given)
    // and checks its exit code, what it said, days.csv and warnings.txt.
    void playTradesCase(const TradesCase& c,
                        const std::vector<std::pair<std::string, std::string>>& more = {});

    fs::path sim_;
    fs::path dir_;
};

// A one-chart scenario with a placeholder for the part under test.
std::string scenarioWith(const std::string& inputs, const std::string& steps,
                         const std::string& chartExtra = "") {
    // inputs goes between the braces of an object and steps between the brackets of an array, so
    // both may be empty. chartExtra follows the area field directly and must begin with its own
    // comma, as in the case that adds chart inputs.
    return R"({"inputs": {)" + inputs + R"(},
  "charts": [{"tradeAccount": "TR-1", "area": [0, 0, 400, 300])" +
           chartExtra + R"(}],
  "accounts": {"TR-1": {"cashBalance": 50000}},
  "steps": [)" +
           steps + "]}";
}

// A scenario whose ignored description nests `levels` arrays. Style 1 puts texts holding
// brackets and line breaks before them and the arrays on line 4; style 2 alternates arrays
// with objects ([{"a": [{"a": ...).
std::string nested(size_t levels, int style,
                   const std::string& rest = R"("charts": [{}], "steps": [])") {
    std::string open;
    std::string close;
    for (size_t i = 0; i < levels; ++i) {
        const bool object = style == 2 && i % 2 == 1;
        open += object ? R"({"a":)" : "[";
        close += object ? "}" : "]";
    }
    std::reverse(close.begin(), close.end());
    const std::string before =
        style == 1 ? "{\"name\": \"[[{ \\\"[\",\n  \"comment\": \"]]\",\n  \"description\":\n"
                   : R"({"description": )";
    return before + open + "0" + close + ", " + rest + "}";
}

// One refused scenario and the exact text of its error. errorTail leaves out the program name and
// the file, because the scratch folder has a different path in each run; the test puts them in
// front.
struct BadScenario {
    const char* name;
    std::string json;
    std::string csv;        // written as bad.csv next to the scenario when not empty; the
                            // error then names bad.csv
    std::string errorTail;  // what follows "veskar-sim: FILE: "
    bool noFile = false;    // the scenario file is not there at all
};

TEST_F(SimProcess, BadScenarioIsRefusedWithOneLineAndPlaysNothing) {
    const std::string ok = R"({"at": "2024-01-02T15:00:00Z", "calls": 2})";
    const std::string csvStep = R"({"csv": "bad.csv"})";
    const BadScenario cases[] = {
        {"negative calls", scenarioWith("", ok + "," + ok + R"(, {"calls": -1})"), "",
         "steps[2].calls: expected a whole number from 0 to 10000000"},
        {"short area", R"({"charts": [{"area": [0, 0, 10]}], "steps": []})", "",
         "charts[0].area: expected [left, top, right, bottom] in pixels with left < right and "
         "top < bottom"},
        {"inexact label", scenarioWith(R"("Daily loss limit": 500)", ok), "",
         R"(inputs["Daily loss limit"]: expected an input number or an exact input label)"
         R"( (no input is labelled "Daily loss limit"))"},
        {"number below the input's limits", scenarioWith(R"("13": 0.5)", ok), "",
         R"(inputs["13"]: input 13 "Warning at % of limit used": expected a number from 1 to)"
         R"( 99)"},
        {"number above the input's limits", scenarioWith(R"x("Panel text size (points)": 30)x", ok),
         "",
         R"x(inputs["Panel text size (points)"]: input 19 "Panel text size (points)": expected)x"
         R"( a whole number from 7 to 24)"},
        {"unknown list item", scenarioWith("", ok, R"(, "inputs": {"Rule preset": "Trailing"})"),
         "",
         R"(charts[0].inputs["Rule preset"]: input 2 "Rule preset": expected a list index from)"
         R"( 0 to 3 or one of the items "Custom" "Trailing intraday, stops at start")"
         R"( "Trailing end-of-day, stops at start" "Static drawdown")"},
        {"list index outside the list", scenarioWith(R"("Panel theme": 2)", ok), "",
         R"(inputs["Panel theme"]: input 20 "Panel theme": expected a list index from 0 to 1)"
         R"( or one of the items "Dark" "Light")"},
        {"zone outside the zone table",
         scenarioWith(R"("Session reset time": {"time": "17:00:00", "zone": 500})", ok), "",
         R"(inputs["Session reset time"].zone: input 12 "Session reset time": expected a zone)"
         R"( index from 0 to 28 or a zone name such as "America/Chicago" (veskar-sim zones)"
         R"( lists them), not 500)"},
        {"unknown zone name", scenarioWith(R"("12": {"time": "17:00:00", "zone": "Chicago"})", ok),
         "",
         R"(inputs["12"].zone: input 12 "Session reset time": expected a zone index from 0 to)"
         R"( 28 or a zone name such as "America/Chicago" (veskar-sim zones lists them), not)"
         R"( "Chicago" (the nearest listed names: America/Chicago, Pacific/Honolulu,)"
         R"( America/Anchorage))"},
        {"colour name", scenarioWith(R"("OK colour": "green")", ok), "",
         R"(inputs["OK colour"]: input 21 "OK colour": expected a colour "#RRGGBB")"},
        {"yes/no as text", scenarioWith(R"("Play alert sound": "yes")", ok), "",
         R"(inputs["Play alert sound"]: input 16 "Play alert sound": expected true or false)"},
        {"reset time out of range",
         scenarioWith(R"("Session reset time": {"time": "25:00:00", "zone": 6})", ok), "",
         R"(inputs["Session reset time"].time: input 12 "Session reset time": expected a time)"
         R"( of day "HH:MM:SS" from 00:00:00 to 23:59:59)"},
        {"malformed date-time", scenarioWith("", R"({"at": "yesterday"})"), "",
         R"(steps[0].at: expected a UTC date-time like "2024-01-02T15:04:05Z" (fractions of a)"
         R"( second allowed, "2024-01-02T15:04:05.250Z"))"},
        {"more than microseconds", scenarioWith("", R"({"at": "2024-01-02T15:04:05.1234567Z"})"),
         "",
         R"(steps[0].at: expected a UTC date-time like "2024-01-02T15:04:05Z" (fractions of a)"
         R"( second allowed, "2024-01-02T15:04:05.250Z"))"},
        {"time going backwards",
         scenarioWith("", R"({"at": "2024-01-02T15:00:00Z", "calls": 2, "advance": 30},)"
                          R"( {"at": "2024-01-02T15:00:30Z"})"),
         "",
         "steps[1].at: expected a time from 2024-01-02T15:01:00Z on, where the steps before "
         "left the clock (time only goes forward)"},
        {"time going backwards in a table", scenarioWith("", ok + ", " + csvStep),
         "at,calls\n2024-01-02T15:10:00Z,2\n2024-01-02T15:05:00.5Z,2\n",
         "line 3, column at: expected a time from 2024-01-02T15:10:00Z on, where the steps "
         "before left the clock (time only goes forward)"},
        {"table going back before the steps ahead of it",
         scenarioWith("",
                      R"({"at": "2024-01-02T15:00:00Z", "calls": 2, "advance": 30}, )" + csvStep),
         "calls,advance,at\n1,60,\n2,0,2024-01-02T15:01:30Z\n",
         "line 3, column at: expected a time from 2024-01-02T15:02:00Z on, where the steps "
         "before left the clock (time only goes forward)"},
        {"step naming an unknown account",
         scenarioWith("", ok + R"(, {"accounts": {"TR-2": {"cashBalance": 49000}}})"), "",
         R"(steps[1].accounts["TR-2"]: expected an account that a chart trades or "accounts")"
         R"( lists; no chart or "accounts" entry has "TR-2")"},
        {"table row missing cells", scenarioWith("", csvStep),
         "at,calls,price,cashBalance\n2024-01-02T15:00:00Z,2,4780,50000\n"
         "2024-01-02T15:10:00Z,2\n",
         "line 3: expected 4 cells as in the header, found 2 (missing: price, cashBalance; an "
         "empty cell leaves a field as it is)"},
        {"chart out of range", scenarioWith("", ok + R"(, {"chart": 3})"), "",
         R"(steps[1].chart: expected a chart index from 0 to 0 or "all")"},
        {"misspelt step field", scenarioWith("", R"({"colls": 2})"), "",
         "steps[0].colls: expected a known field (one of: chart, at, advance, accounts, inputs, "
         "calls, tradeAccount, tradingSimulated, priceIncrement, incrementValue, area, barCount, "
         "price, position, comment)"},
        {"account field of the wrong type",
         R"({"charts": [{}], "accounts": {"TR-1": {"cashBalance": "50000"}}, "steps": []})", "",
         "accounts[\"TR-1\"].cashBalance: expected a number"},
        {"not JSON", "{\"charts\": [", "",
         "expected JSON, syntax error at line 1, column 13 (unexpected end of input; expected "
         "'[', '{', or a literal)"},
        {"JSON syntax error on a later line", "{\n  \"charts\": [{}],\n  \"steps\": [,]\n}", "",
         "expected JSON, syntax error at line 3, column 13 (unexpected ','; expected '[', '{', "
         "or a literal)"},
        {"number beyond a double", scenarioWith("", ok + R"(, {"price": 1e400})"), "",
         "steps[1].price: expected a number from -1.7976931348623157e308 to "
         "1.7976931348623157e308, not 1e400"},
        {"field given twice",
         scenarioWith("", R"({"at": "2024-01-02T15:00:00Z", "calls": 2,)"
                          R"( "calls": 3})"),
         "", "steps[0].calls: expected each field once in an object (it is given twice)"},
        {"account given twice",
         R"({"charts": [{}], "accounts": {"A": {}, "B": {}, "A": {}}, "steps": []})", "",
         "accounts.A: expected each field once in an object (it is given twice)"},
        {"clock run past the year 9999",
         scenarioWith("", R"({"at": "2024-01-02T15:00:00Z", "advance": 1e9, "calls": 10000},)"
                          R"( {"at": "2024-01-03T00:00:00Z", "calls": 2})"),
         "",
         "steps[0].advance: expected calls x advance to keep the clock at or before "
         "9999-12-31T23:59:59.999999Z, the latest time the host clock shows"},
        {"clock run past the year 9999 in a table", scenarioWith("", ok + ", " + csvStep),
         "advance,calls\n1,1\n1000000000,10000\n",
         "line 3, column advance: expected calls x advance to keep the clock at or before "
         "9999-12-31T23:59:59.999999Z, the latest time the host clock shows"},
        {"area too large for a picture",
         R"({"charts": [{"area": [0, 0, 100000, 100000]}], "steps": []})", "",
         "charts[0].area: expected right and bottom of at most 10000 pixels (panel.png is right "
         "x bottom pixels, at most 10000 x 10000); an area of 100000 x 100000 is too large"},
        {"arrays nested too deep", nested(256, 0), "",
         "expected arrays and objects nested at most 256 levels deep, not 257 at line 1, "
         "column 272"},
        {"nesting too deep on a later line, after brackets in texts", nested(300, 1), "",
         "expected arrays and objects nested at most 256 levels deep, not 257 at line 4, "
         "column 256"},
        {"40,000 arrays in the description", nested(40000, 0), "",
         "expected arrays and objects nested at most 256 levels deep, not 257 at line 1, "
         "column 272"},
        {"a million levels of objects and arrays", nested(1000000, 2), "",
         "expected arrays and objects nested at most 256 levels deep, not 257 at line 1, "
         "column 780"},
        {"missing file", "", "", "not found", true},
    };
    for (const BadScenario& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir_ / (c.noFile ? "absent.json" : "bad.json");
        if (!c.noFile) {
            writeFile(file, c.json);
        }
        if (!c.csv.empty()) {
            writeFile(dir_ / "bad.csv", c.csv);
        }
        fs::path out = dir_ / "out";
        RunResult r = run("run '" + file.string() + "' --out '" + out.string() + "'");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        const fs::path named = c.csv.empty() ? file : dir_ / "bad.csv";
        EXPECT_EQ(r.err, "veskar-sim: " + named.string() + ": " + c.errorTail + "\n");
        EXPECT_FALSE(fs::exists(out / "messages.log"));
        EXPECT_FALSE(fs::exists(out / "data"));
    }
}

// 256 levels, the document counted, are the most a scenario nests; they play.
TEST_F(SimProcess, NestingUpToTheLimitPlays) {
    for (size_t levels : {1, 254, 255}) {
        SCOPED_TRACE(levels);
        writeFile(dir_ / "deep.json", nested(levels, levels % 2 == 0 ? 2 : 0,
                                             R"("charts": [{"tradeAccount": "TR-1"}], "steps": [)"
                                             R"({"at": "2024-01-02T15:00:00Z", "calls": 2}])"));
        RunResult r = run("run '" + (dir_ / "deep.json").string() + "' --out '" +
                          (dir_ / "out").string() + "' --quiet");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

// Separates code 2, for something the user wrote wrongly, from code 1, for a correct command whose
// run fails.
TEST_F(SimProcess, UsageErrorsAndFailedRunsHaveTheirOwnExitCodes) {
    RunResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Exit codes:\n  0  done\n  1  the run failed"), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("  2  usage or scenario error"), std::string::npos);

    // In order: no command, a command without its scenario, an unknown command, and an unknown
    // paint mode. The last names a scenario that does not exist, but exits with the same code
    // either way.
    for (const char* arguments : {"", "run", "walk", "run x.json --paint sometimes"}) {
        SCOPED_TRACE(arguments);
        RunResult r = run(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("veskar-sim: ", 0), 0u) << r.err;
        // One line end in total, together with the check that the text ends with one, means
        // exactly one line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
    }

    // The scenario is a shipped example and the options are well formed, so the library that
    // cannot be loaded is the one thing left to fail: code 1, not 2.
    RunResult r =
        run("run '" + (exampleDir() / "calm-day.json").string() + "' --library '" +
            (dir_ / "no-such-library.so").string() + "' --out '" + (dir_ / "out").string() + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("veskar-sim: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
}

// --library names a file, a bare name the one in the current folder: neither the system's
// library search nor the program's own folder takes its place.
TEST_F(SimProcess, LibraryIsAFileABareNameInTheCurrentFolder) {
#ifndef _WIN32
    const fs::path built = sim_.parent_path() / "KorvelVeskar_64.so";
    ASSERT_TRUE(fs::exists(built)) << built;
    const fs::path work = dir_ / "work";
    fs::create_directories(work / "lib");
    const std::string scenario = (exampleDir() / "calm-day.json").string();
    struct Case {
        const char* name;
        std::string library;
        bool copied;  // the built study copied into work/lib first
        int exitCode;
        const char* errorPart;
    };
    const Case cases[] = {
        {"a system library's bare name", "libm.so.6", false, 1, "No such file"},
        {"the study's bare name, not in the folder", "KorvelVeskar_64.so", false, 1,
         "No such file"},
        {"a relative path to the study", "lib/KorvelVeskar_64.so", true, 0, ""},
        {"the study's bare name in the folder", "KorvelVeskar_64.so", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(work / "KorvelVeskar_64.so", ec);
        fs::remove(work / "lib" / "KorvelVeskar_64.so", ec);
        if (c.copied) {
            fs::copy_file(built, work / "lib" / "KorvelVeskar_64.so");
            fs::copy_file(built, work / "KorvelVeskar_64.so");
        }
        const fs::path err = dir_ / "stderr.txt";
        const std::string command = "cd '" + work.string() + "' && '" + sim_.string() + "' run '" +
                                    scenario + "' --out '" + (dir_ / "out").string() +
                                    "' --quiet --library '" + c.library + "' >/dev/null 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
        const std::string text = fileText(err);
        if (c.exitCode != 0) {
            EXPECT_NE(text.find(c.errorPart), std::string::npos) << text;
            EXPECT_NE(text.find((work / c.library).string()), std::string::npos) << text;
            EXPECT_EQ(text.find("lacks the export"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        // The inputs command takes it alike.
        const std::string inputs = "cd '" + work.string() + "' && '" + sim_.string() +
                                   "' inputs --library '" + c.library + "' >/dev/null 2>&1";
        const int listed = std::system(inputs.c_str());
        EXPECT_EQ(WIFEXITED(listed) ? WEXITSTATUS(listed) : -1, c.exitCode);
    }
#endif
}

// A file system that refuses to grow a file (a shell file size limit): the run fails naming
// the file and the system's reason, and leaves no empty, truncated or temporary output.
TEST_F(SimProcess, FailedWriteNamesTheFileAndLeavesNothingHalfWritten) {
    const fs::path out = dir_ / "out";
    const std::string scenario = (exampleDir() / "losing-day.json").string();
    // A good run first fills the folder. The limited run below then has earlier results to
    // replace, and the checks on missing logs show that those do not remain as if they belonged to
    // it.
    RunResult r = run("run '" + scenario + "' --out '" + out.string() + "' --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The limit applies to the simulator only: the shell runs it with SIGXFSZ ignored, so a
    // write past 1 KiB fails with EFBIG instead of ending the process.
    const std::string limited = "run '" + scenario + "' --out '" + out.string() + "' --quiet";
    RunResult failed;
#ifndef _WIN32
    {
        // run() cannot be used here, since the limit and the trap have to be set in the same shell
        // that starts the simulator. The file name is the one run() uses, which is fine because r
        // has already been read.
        const fs::path err = dir_ / "stderr.txt";
        // The outer shell takes the double quotes, so the single quotes reach the inner sh and
        // protect the paths there. Standard output goes to /dev/null, which a file size limit does
        // not touch.
        const std::string command = "sh -c \"trap '' XFSZ; ulimit -f 1; '" + sim_.string() + "' " +
                                    limited + " >/dev/null 2>'" + err.string() + "'\"";
        int status = std::system(command.c_str());
        failed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        failed.err = fileText(err);
    }
#endif
    EXPECT_EQ(failed.exitCode, 1);
    const std::string prefix = "veskar-sim: cannot write " + out.string() + "/";
    EXPECT_EQ(failed.err.rfind(prefix, 0), 0u) << failed.err;
    // This is the system's text for EFBIG, so the error must carry the reason and not just the
    // name of the file. The name is left open above, as the prefix ends at the folder.
    EXPECT_NE(failed.err.find(": File too large\n"), std::string::npos) << failed.err;
    // Looks through subfolders too, so the state files under data are held to the same rule as the
    // logs.
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        EXPECT_NE(entry.path().extension(), ".tmp");
        if (entry.is_regular_file()) {
            EXPECT_GT(fs::file_size(entry.path()), 0u);
        }
    }
    // The logs of a failed run are not put in place; a good run afterwards replaces everything.
    EXPECT_FALSE(fs::exists(out / "messages.log"));
    EXPECT_FALSE(fs::exists(out / "outputs.csv"));
    // Runs once more in the folder as the failure left it, without cleaning, to show that the
    // remains do not block the next run.
    r = run("run '" + scenario + "' --out '" + out.string() + "' --quiet");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(out / "messages.log"));
}

// A data folder whose state folder is a file: each save the study reports failed is a warning,
// in the summary and in warnings.txt, with the file, the chart's time and the system's reason.
TEST_F(SimProcess, AFailedSaveIsAWarningWithItsReason) {
    writeFile(dir_ / "day.json", scenarioWith(R"j("Account size (0 = current balance)": 50000)j",
                                              R"({"at": "2024-01-02T14:30:00Z", "calls": 2},
    {"at": "2024-01-02T14:31:00Z", "accounts": {"TR-1": {"cashBalance": 49800}}, "calls": 2})"));
    const fs::path data = dir_ / "data";
    fs::create_directories(data);
    writeFile(data / "KorvelVeskar", "a file where the folder goes");
    const fs::path out = dir_ / "out";
    const std::string play =
        "run '" + (dir_ / "day.json").string() + "' --out '" + out.string() + "' --quiet --data '";
    RunResult r = run(play + data.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const std::string file = (data / "KorvelVeskar" / "TR-1.state").string();
    const std::vector<std::string> messages = linesOf(fileText(out / "messages.log"));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Veskar | could not write " + file), 2);
    const std::string why =
        " was not saved: its folder could not be made (" + std::string(std::strerror(EEXIST)) + ")";
    const std::vector<std::string> warnings = {
        "chart 0 at 2024-01-02 08:30:00 America/Chicago: the state file " + file + why,
        "chart 0 at 2024-01-02 08:31:00 America/Chicago: the state file " + file + why};
    EXPECT_EQ(linesOf(fileText(out / "warnings.txt")), warnings);
    const std::string listed = "warnings:\n  " + warnings[0] + "\n  " + warnings[1] + "\n";
    EXPECT_NE(r.out.find(listed), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfinished with 2 warnings (listed above and in warnings.txt)\n"),
              std::string::npos)
        << r.out;

    // Saves that work leave no warnings.txt and no warnings.
    fs::remove(data / "KorvelVeskar");
    r = run(play + data.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(out / "warnings.txt"));
    EXPECT_EQ(r.out.find("warnings"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(data / "KorvelVeskar" / "TR-1.state"));
}

TEST_F(SimProcess, BadCsvCellNamesTheTableLineAndColumn) {
    writeFile(dir_ / "day.csv",
              "at,calls,price,cashBalance\n2024-01-02T15:00:00Z,2,4780,50000\n"
              "2024-01-02T15:10:00Z,2,47x0,50000\n");
    writeFile(dir_ / "day.json", scenarioWith("", R"({"csv": "day.csv"})"));
    RunResult r =
        run("run '" + (dir_ / "day.json").string() + "' --out '" + (dir_ / "out").string() + "'");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "veskar-sim: " + (dir_ / "day.csv").string() +
                         ": line 3, column price: expected a number\n");

    // The scenario stays as it is and names the same table. The new table has a header and no
    // rows, so the error must come from the column name itself.
    writeFile(dir_ / "day.csv", "at,cashBalance,quantty\n");
    r = run("run '" + (dir_ / "day.json").string() + "' --out '" + (dir_ / "out").string() + "'");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("day.csv: line 1, column quantty: expected a known column name"),
              std::string::npos)
        << r.err;
}

// The table is played row by row as it is read, but checked whole before anything is played:
// a bad row at its end, or an account column on a chart without an account, plays nothing.
TEST_F(SimProcess, CsvTableIsCheckedWholeBeforePlaying) {
    std::string rows =
        "at,advance,price,cashBalance,chart\n2024-01-02T15:00:00Z,0.1,4780,50000,0\n";
    for (int i = 0; i < 2000; ++i) {
        // The empty at cell lets the clock run on by 0.1 seconds, and the empty cashBalance and
        // chart cells leave those alone. The price moves between 4780 and 4786.
        rows += ",0.1," + std::to_string(4780 + i % 7) + ",,\n";
    }
    struct Case {
        const char* name;
        std::string charts;
        std::string lastRow;
        std::string errorTail;
    };
    // 5o000 has the letter o in place of a zero. The other two cases have well-formed cells, but
    // they set a balance on chart 1, which has no account; with the chart given as all, the error
    // must still say which chart is at fault.
    const Case cases[] = {
        {"bad cell in the last row", R"([{"tradeAccount": "TR-1"}])", ",0.1,4780,5o000,0\n",
         "line 2003, column cashBalance: expected a number"},
        {"account column on a chart without an account", R"([{"tradeAccount": "TR-1"}, {}])",
         ",0.1,4780,49000,1\n",
         "line 2003, column cashBalance: expected a chart with a trade account (chart 1 has none)"},
        {"account column for every chart", R"([{"tradeAccount": "TR-1"}, {}])",
         ",0.1,4780,49000,all\n",
         "line 2003, column cashBalance: expected a chart with a trade account (chart 1 has none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir_ / "day.csv", rows + c.lastRow);
        writeFile(dir_ / "day.json", R"({"charts": )" + c.charts +
                                         R"(, "accounts": {"TR-1": {"cashBalance": 50000}},)"
                                         R"( "steps": [{"csv": "day.csv"}]})");
        const fs::path out = dir_ / "out";
        RunResult r =
            run("run '" + (dir_ / "day.json").string() + "' --out '" + out.string() + "'");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "veskar-sim: " + (dir_ / "day.csv").string() + ": " + c.errorTail + "\n");
        // 2001 good rows come before the bad one, so a check made while playing would have left a
        // log here.
        EXPECT_FALSE(fs::exists(out / "messages.log"));
    }

    // The same table without the bad row plays every row.
    writeFile(dir_ / "day.csv", rows);
    const fs::path out = dir_ / "good";
    RunResult r = run("run '" + (dir_ / "day.json").string() + "' --out '" + out.string() +
                      "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string outputs = fileText(out / "outputs.csv");
    // One header line, the first full row and the 2000 rows of the loop. Each table row leaves one
    // line of output although the scenario has two charts.
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), '\n'), 1 + 2001);
}

// The expected results of one shipped example. An empty alertBodies means that the run must give
// no alert, not that alerts go unchecked, whereas an empty outputRows checks no further rows.
struct ExampleOutcome {
    const char* name;
    std::vector<std::string> alertBodies;  // alerts.log lines after "1\tVeskar | ACCOUNT | "
    std::string lastOutputs;               // last row of outputs.csv from the outputs on
    std::vector<std::string> outputRows;   // whole rows of outputs.csv on the way
};

TEST_F(SimProcess, ExamplesRunAndReachTheirOutcome) {
    const ExampleOutcome examples[] = {
        {"calm-day", {}, "1000,2375,48000,,,0,0,0,0,0,0", {}},
        {"losing-day",
         {"Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00",
          "Daily loss CRITICAL | used 920.00 of 1,000.00 (92%) | left 80.00",
          "Daily loss BREACHED | used 1,120.00 of 1,000.00 (112%) | read-only, nothing was "
          "closed"},
         "-150,850,48000,,,3,0,0,0,0,0",
         {}},
        {"trailing-eod",
         {"Daily loss WARNING | used 700.00 of 1,000.00 (70%) | left 300.00"},
         "300,1900,50000,,,1,0,0,0,0,0",
         {}},
        {"intraday-trailing",
         {"Drawdown WARNING | left 500.00 of 2,000.00 | equity 50,300.00 | floor 49,800.00",
          "Drawdown CRITICAL | left 180.00 of 2,000.00 | equity 49,980.00 | floor 49,800.00",
          "Drawdown BREACHED | equity 49,700.00 <= floor 49,800.00 | read-only, nothing was "
          "closed"},
         "700,-100,49800,,,0,3,0,0,0,0",
         {}},
        {"ledger",
         {"Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00",
          "Daily loss CRITICAL | used 900.00 of 1,000.00 (90%) | left 100.00",
          "Daily loss BREACHED | used 1,100.00 of 1,000.00 (110%) | read-only, nothing was "
          "closed"},
         "-100,900,48000,,,3,0,0,0,0,0",
         {}},
        // The rule types of evaluation programs, with the outcomes the README states.
        {"programs/end-of-day-trailing",
         {},
         "500,2300,50000,,,0,0,0,0,0,0",
         {"0,2024-01-03T15:00:30Z,1000,2000,49000,,,0,0,0,0,0,0",
          "0,2024-01-04T15:00:30Z,1000,2000,50000,,,0,0,0,0,0,0",
          "0,2024-01-05T15:00:30Z,1000,2800,50000,,,0,0,0,0,0,0"}},
        {"programs/intraday-trailing-lock",
         {"Drawdown WARNING | left 400.00 of 2,500.00 | equity 50,500.00 | floor 50,100.00"},
         "0,600,50100,,,-1,1,0,0,0,0",
         {"0,2024-01-02T14:40:30Z,0,2500,48500,,4765,-1,0,0,0,0,0",
          "0,2024-01-02T14:50:30Z,0,2500,50100,,4781,-1,0,0,0,0,0",
          "0,2024-01-02T15:00:30Z,0,3100,50100,,4781,-1,0,0,0,0,0"}},
        {"programs/static-daily-from-equity",
         {"Daily loss WARNING | used 3,700.00 of 5,000.00 (74%) | left 1,300.00",
          "Daily loss CRITICAL | used 4,600.00 of 5,000.00 (92%) | left 400.00"},
         "400,7400,90000,,,2,0,0,0,0,0",
         {"0,2024-01-03T15:00:30Z,5000,12000,90000,4765,4730,0,0,0,0,0,0"}},
        {"programs/daily-reset-new-york",
         {"Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00"},
         "500,1250,47500,,,0,0,0,0,0,0",
         {"0,2024-01-02T21:45:30Z,250,1750,47500,,,1,0,0,0,0,0",
          "0,2024-01-02T22:05:30Z,1000,1750,47500,,,0,0,0,0,0,0"}},
    };
    for (const ExampleOutcome& e : examples) {
        SCOPED_TRACE(e.name);
        fs::path out = dir_ / e.name;
        RunResult r = run("run '" + (exampleDir() / (std::string(e.name) + ".json")).string() +
                          "' --out '" + out.string() + "' --quiet");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (const char* file : {"messages.log", "alerts.log", "outputs.csv", "draw.log"}) {
            EXPECT_TRUE(fs::is_regular_file(out / file)) << file;
        }
#ifdef VESKAR_HAVE_PICTURES
        // The chart area of every example, with the dark chart background in its corner.
        korvel::veskar::testing::PngImage png;
        ASSERT_TRUE(korvel::veskar::testing::readPng((out / "panel.png").string(), png));
        EXPECT_EQ(png.width, 640);
        EXPECT_EQ(png.height, 360);
        EXPECT_EQ(png.at(639, 359), 0x241C18u);
#endif
        EXPECT_FALSE(fileText(out / "draw.log").empty());
        int states = 0;
        for (const auto& entry : fs::directory_iterator(out / "data" / "KorvelVeskar")) {
            states += entry.path().extension() == ".state" ? 1 : 0;
        }
        EXPECT_EQ(states, 1);

        std::vector<std::string> alerts = linesOf(fileText(out / "alerts.log"));
        ASSERT_EQ(alerts.size(), e.alertBodies.size());
        for (size_t i = 0; i < alerts.size(); ++i) {
            size_t body = alerts[i].find(" | ", alerts[i].find(" | ") + 3);
            EXPECT_EQ(alerts[i].substr(0, 9), "1\tVeskar ");
            EXPECT_EQ(alerts[i].substr(body + 3), e.alertBodies[i]);
        }
        // Every alert is also a Message Log line.
        std::string messages = fileText(out / "messages.log");
        for (const std::string& body : e.alertBodies) {
            EXPECT_NE(messages.find(body + "\n"), std::string::npos) << body;
        }
        std::vector<std::string> rows = linesOf(fileText(out / "outputs.csv"));
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0],
                  "chart,time,dailyLeft,drawdownLeft,drawdownFloor,dailyLimitLine,"
                  "floorLine,dailyLevel,drawdownLevel,targetState,target,tradingDays,bestDay");
        const std::string& last = rows.back();
        size_t afterTime = last.find(',', last.find(',') + 1) + 1;
        EXPECT_EQ(last.substr(afterTime), e.lastOutputs);
        for (const std::string& row : e.outputRows) {
            EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
        }
    }
}

// The files of an output folder (relative, with "/") that no line of `veskar-sim files` names;
// a "*" of a listed name stands for any part.
std::vector<std::string> unlistedFiles(const fs::path& out, const std::string& filesList) {
    // A pattern is the first word of a listing line, up to the first space; the words after it on
    // that line are description. A line without a space would be taken whole.
    std::vector<std::string> patterns;
    for (const std::string& line : linesOf(filesList)) {
        patterns.push_back(line.substr(0, line.find(' ')));
    }
    // Compares one relative name with the patterns. One star is supported, and the part before it
    // and the part after it must both fit.
    auto listed = [&patterns](const std::string& name) {
        return std::any_of(patterns.begin(), patterns.end(), [&name](const std::string& p) {
            const size_t star = p.find('*');
            if (star == std::string::npos) {
                return name == p;
            }
            const std::string tail = p.substr(star + 1);
            // The length test comes first so that the two parts cannot overlap and the subtraction
            // below cannot wrap round. frame-*.png has 11 characters, so a name needs at least 10:
            // 6 for frame- and 4 for .png.
            return name.size() >= p.size() - 1 && name.rfind(p.substr(0, star), 0) == 0 &&
                   name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        });
    };
    std::vector<std::string> unlisted;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        // generic_string gives forward slashes, which is how the listing writes names in
        // subfolders.
        const std::string name = fs::relative(entry.path(), out).generic_string();
        // The record of written files is the simulator's own bookkeeping and is left out of the
        // comparison.
        if (entry.is_regular_file() && name != ".veskar-sim-files" && !listed(name)) {
            unlisted.push_back(name);
        }
    }
    return unlisted;
}

TEST_F(SimProcess, PaintModeAndRerunsLeaveTheSameResults) {
    // This example gives three alerts and stores a state file, so the files compared below have
    // something in them to differ.
    const std::string scenario = (exampleDir() / "losing-day.json").string();
    const fs::path first = dir_ / "first";
    const fs::path again = dir_ / "again";
    ASSERT_EQ(run("run '" + scenario + "' --out '" + first.string() + "' --quiet").exitCode, 0);
    // The second folder is used twice: the rerun must not build on the first run's state files.
    ASSERT_EQ(run("run '" + scenario + "' --out '" + again.string() + "' --quiet").exitCode, 0);
    // Changes the paint mode, asks for frames and leaves out --quiet. The result files must not
    // depend on any of these, and the printed lines checked further down need a run that is not
    // quiet.
    RunResult r =
        run("run '" + scenario + "' --out '" + again.string() + "' --paint last --frames");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The paints between others record nothing under the default: the last paint is the same.
    for (const char* file : {"messages.log", "alerts.log", "outputs.csv", "draw.log",
                             "data/KorvelVeskar/TR-55021.state"}) {
        SCOPED_TRACE(file);
        // Byte for byte, so a state carried over from the earlier run in this folder would show,
        // for example as alerts that are not given again.
        EXPECT_EQ(fileText(first / file), fileText(again / file));
    }
    // Every Message Log line is printed with its host time and chart.
    for (const std::string& line : linesOf(fileText(first / "messages.log"))) {
        // The Z ends the host time in front of the chart number. Searching from there avoids
        // repeating the time for each line.
        EXPECT_NE(r.out.find("Z  chart 0  " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_NE(r.out.find("chart 0: account TR-55021"), std::string::npos);
#ifdef VESKAR_HAVE_PICTURES
    // Frames say their chart and host time.
    EXPECT_TRUE(fs::exists(again / "frame-0001-chart0-20240102T143030Z.png"));
    EXPECT_TRUE(fs::exists(again / "frame-0005-chart0-20240102T151530Z.png"));
#endif
    const RunResult files = run("files");
    ASSERT_EQ(files.exitCode, 0) << files.err;
    // Uses the folder with frames, since it holds more kinds of files than a plain run leaves. A
    // new output file that the listing forgets fails here.
    EXPECT_EQ(unlistedFiles(again, files.out), std::vector<std::string>());
    for (const char* line :
         {"messages.log               compared      the study's Message Log lines\n",
          "panel.png                  not compared  the last painted panel on the chart\n",
          "frame-*.png                not compared  a picture of each new panel (--frames)\n",
          "data/KorvelVeskar/*.state  compared      the study's stored values, one file per "
          "account\n"}) {
        EXPECT_NE(files.out.find(line), std::string::npos) << line;
    }
}

// Two sessions of one trader: a round turn of 2 contracts that loses 10 points, then a quiet day.
TEST_F(SimProcess, TradesRunWritesTheDaysTheStudyReported) {
    writeFile(dir_ / "t.json", R"j({
  "inputs": {"Account size (0 = current balance)": 50000, "Daily loss limit (0 = off)": 1000,
             "Rule preset": "Trailing end-of-day, stops at start", "Drawdown amount": 2000,
             "Session reset time": {"time": "17:00:00", "zone": 7}},
  "trades": {"account": "TR-1", "startBalance": 50000, "tickSize": 0.25, "tickValue": 12.5,
             "commissionPerSide": 2.04, "fills": "f.csv", "bars": "b.csv",
             "timeZone": "America/New_York"}})j");
    writeFile(dir_ / "f.csv",
              "Date/Time,B/S,Qty,Fill Price\n"
              "2024-03-04T14:33:10Z,S,2,4990\n"
              "2024-03-04 09:31:05,B,2,5000\n");
    std::string bars = "Timestamp,Open,High,Low,Last\n";
    for (const char* day : {"2024-03-04", "2024-03-05"}) {
        for (int m = 30; m < 36; ++m) {
            bars += std::string(day) + " 09:" + std::to_string(m) + ":00,5000,5000,5000,5000\n";
        }
    }
    writeFile(dir_ / "b.csv", bars);
    const fs::path out = dir_ / "out";
    const RunResult r = run("run '" + (dir_ / "t.json").string() + "' --out '" + out.string() +
                            "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(
        fileText(out / "days.csv"),
        "trade_date,start_balance,end_balance,lowest_equity,highest_equity,max_daily_used,"
        "min_drawdown_left,floor,daily_level,drawdown_level,day_profit,traded,trading_days,"
        "best_day,target,target_state\n"
        "2024-03-04,50000.00,48991.84,48991.84,50000.00,1008.16,991.84,48000.00,BREACHED,OK,"
        "-1008.16,yes,,,,\n"
        "2024-03-05,48991.84,48991.84,48991.84,48991.84,0.00,991.84,48000.00,OK,OK,0.00,no,,,,"
        "\n");
    EXPECT_NE(r.out.find("trade days:\n  2024-03-04  BREACHED (daily loss BREACHED, drawdown OK)"
                         "  end balance 48991.84\n  2024-03-05  OK  end balance 48991.84\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("first BREACHED: daily loss on trade date 2024-03-04 at 2024-03-04 "
                         "09:33:10 America/New_York\n"),
              std::string::npos)
        << r.out;
    const std::string log = fileText(out / "messages.log");
    EXPECT_NE(log.find("Veskar | TR-1 | Daily loss BREACHED | used 1,008.16 of 1,000.00 (100%)"),
              std::string::npos)
        << log;
    // Each point is one step of two calls, the reset at 17:00 between the days too.
    const std::vector<std::string> rows = linesOf(fileText(out / "outputs.csv"));
    EXPECT_EQ(rows.size(), 1 + 2 * (2 * 6 * 4 + 2 + 1));
    EXPECT_EQ(unlistedFiles(out, run("files").out), std::vector<std::string>());
}

// The trades cases below share one trader's two days: long 2 at 5000 on 2024-03-04, out at 4990
// (10 points x 50 x 2 = 1,000 lost, 4.08 commission each way), then a quiet day.
struct TradesCase {
    // Also the name of the case's folder under dir_, so it has to be unique and usable inside
    // single quotes.
    const char* name;
    std::string block;  // fields of the trades block besides account and start balance
    // Whole tables with their headers, since the headers and separators are part of what differs
    // between cases.
    std::string fills;
    std::string bars;
    // Placed after the last common input, so it must begin with a comma.
    std::string inputs;  // more inputs
    int exitCode = 0;
    std::string daysCsv;                // expected days.csv when not empty
    std::vector<std::string> outLines;  // lines standard output (or the error line) holds
    std::string warnings;               // expected warnings.txt
};

const char* const kTradesDaysHeader =
    "trade_date,start_balance,end_balance,lowest_equity,highest_equity,max_daily_used,"
    "min_drawdown_left,floor,daily_level,drawdown_level,day_profit,traded,trading_days,best_day,"
    "target,target_state\n";

const std::string kPlainDays = std::string(kTradesDaysHeader) +
                               "2024-03-04,50000.00,48991.84,48991.84,50000.00,1008.16,991.84,"
                               "48000.00,BREACHED,OK,-1008.16,yes,,,,\n"
                               "2024-03-05,48991.84,48991.84,48991.84,48991.84,0.00,991.84,"
                               "48000.00,OK,OK,0.00,no,,,,\n";

// Bars of the two days in a layout: time text of "YYYY-MM-DD hh:mm" and the four prices.
std::string tradesBars(const std::string& header, char separator,
                       const std::function<std::string(const std::string&, int, int)>& time,
                       bool decimalComma = false) {
    std::string text = header + "\n";
    for (int day : {4, 5}) {
        for (int m = 30; m < 36; ++m) {
            // The price falls with the 09:33 bar of the first day. The purchase at 5000 in minute
            // 31 and the sale at 4990 in minute 33 therefore lie inside their own bars and give no
            // price warning.
            const char* price = day == 4 && m < 33 ? "5000.00" : "4990.00";
            std::string p = price;
            if (decimalComma) {
                // Position 4 is the decimal point of both texts, 5000.00 and 4990.00.
                p[4] = ',';
            }
            // The layout function may put a separator into its result, which is how a date column
            // and a time column come out of one call.
            text += time("2024-03-0" + std::to_string(day), 9, m);
            // Open, high, low and close are the same, so no path within a bar can change the
            // highest or lowest equity.
            for (int k = 0; k < 4; ++k) {
                text += separator + p;
            }
            text += "\n";
        }
    }
    return text;
}

std::string isoMinute(const std::string& date, int h, int m) {
    char t[16];
    // The text takes 9 characters and the closing zero, well within the 16.
    std::snprintf(t, sizeof t, " %02d:%02d:00", h, m);
    return date + t;
}

// The fields of one instrument with New York time. Cases that need a date format append it,
// beginning with a comma.
const std::string kPlainBlock =
    R"j("tickSize": 0.25, "tickValue": 12.5, "commissionPerSide": 2.04, "fills": "f.csv",
       "bars": "b.csv", "timeZone": "America/New_York")j";
// The round turn that the other layouts repeat in their own spelling. The times carry no zone, so
// the block's timeZone is needed to place them.
const std::string kPlainFills =
    "Time,Side,Qty,Price\n2024-03-04 09:31:05,Buy,2,5000\n2024-03-04 09:33:10,Sell,2,4990\n";

std::string plainBars() {
    return tradesBars("Time,Open,High,Low,Close", ',', isoMinute);
}

void SimProcess::playTradesCase(const TradesCase& c,
                                const std::vector<std::pair<std::string, std::string>>& more) {
    const fs::path dir = dir_ / c.name;
    fs::create_directories(dir);
    // The session resets at 17:00 New York time unless the case sets it.
    const std::string reset = c.inputs.find("Session reset time") == std::string::npos
                                  ? R"j(, "Session reset time": {"time": "17:00:00", "zone": 7})j"
                                  : "";
    writeFile(dir / "t.json",
              R"j({"inputs": {"Account size (0 = current balance)": 50000,
             "Daily loss limit (0 = off)": 1000,
             "Rule preset": "Trailing end-of-day, stops at start", "Drawdown amount": 2000)j" +
                  reset + c.inputs + R"j(},
  "trades": {"account": "TR-1", "startBalance": 50000, )j" +
                  c.block + "}}");
    writeFile(dir / "f.csv", c.fills);
    writeFile(dir / "b.csv", c.bars);
    for (const auto& [name, text] : more) {
        writeFile(dir / name, text);
    }
    const fs::path out = dir / "out";
    const RunResult r = run("run '" + (dir / "t.json").string() + "' --out '" + out.string() +
                            "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    const std::string said = r.out + r.err;
    for (const std::string& line : c.outLines) {
        EXPECT_NE(said.find(line), std::string::npos) << said;
    }
    if (c.exitCode != 0) {
        return;
    }
    if (!c.daysCsv.empty()) {
        EXPECT_EQ(fileText(out / "days.csv"), c.daysCsv);
    }
    EXPECT_EQ(fileText(out / "warnings.txt"), c.warnings);
    // A run with warnings says so last.
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("finished with ", 0) == 0, !c.warnings.empty());
}

// A trades scenario run through the simulator for each case: what goes wrong silently without
// the block's checks, and every export layout giving the plain layout's days.
TEST_F(SimProcess, TradesCasesGiveTheVerdictOfTheirFills) {
    const std::string nq =
        R"j("fills": "f.csv", "timeZone": "America/New_York", "instruments": {
        "ESM4": {"tickSize": 0.25, "tickValue": 12.5, "commissionPerSide": 2.04, "bars": "b.csv"},
        "NQM4": {"tickSize": 0.25, "tickValue": 5, "commissionPerSide": 1, "bars": "nq.csv"}})j";
    std::string nqBars = "Time,Open,High,Low,Close\n";
    for (int m = 30; m < 36; ++m) {
        const char* p = m < 34 ? "18000" : "17950";
        nqBars += isoMinute("2024-03-04", 9, m) + "," + p + "," + p + "," + p + "," + p + "\n";
    }
    const std::string twoSymbols =
        "Time,Symbol,Side,Qty,Price\n2024-03-04 09:30:30,NQM4,Buy,1,18000\n"
        "2024-03-04 09:31:05,ESM4,Buy,1,5000\n2024-03-04 09:33:10,ESM4,Sell,1,4990\n"
        "2024-03-04 09:34:20,NQM4,Sell,1,17950\n";
    const std::string otherAccount =
        "Account,Time,Side,Qty,Price\nTR-2,2024-03-04 09:30:10,Buy,5,5000\n"
        "TR-1,2024-03-04 09:31:05,Buy,2,5000\nTR-2,2024-03-04 09:32:10,Sell,5,5000\n"
        "TR-1,2024-03-04 09:33:10,Sell,2,4990\n";
    const TradesCase cases[] = {
        {"plain", kPlainBlock, kPlainFills, plainBars(), "", 0, kPlainDays, {}, ""},
        {"message log off",
         kPlainBlock,
         kPlainFills,
         plainBars(),
         R"j(, "Write to Message Log": false)j",
         0,
         kPlainDays,
         {},
         ""},
        {"two accounts",
         kPlainBlock,
         otherAccount,
         plainBars(),
         "",
         0,
         kPlainDays,
         {"f.csv: skipped 2 rows of other accounts (TR-2 2); played only TR-1"},
         ""},
        {"no row of the account",
         kPlainBlock,
         "Acct,Time,Side,Qty,Price\nTR-7,2024-03-04 09:31:05,Buy,2,5000\n",
         plainBars(),
         "",
         2,
         "",
         {"f.csv: expected rows of account TR-1 in the account column (found TR-7)"},
         ""},
        {"two symbols, no instruments",
         kPlainBlock,
         twoSymbols,
         plainBars(),
         "",
         2,
         "",
         {"f.csv: expected one symbol, or an \"instruments\" entry for each in the trades block "
          "(found NQM4, ESM4)"},
         ""},
        {"a symbol without an entry",
         nq,
         "Time,Symbol,Side,Qty,Price\n2024-03-04 09:31:05,YMM4,Buy,1,39000\n",
         plainBars(),
         "",
         2,
         "",
         {"f.csv: expected an \"instruments\" entry for every symbol (found YMM4; no entry for "
          "YMM4; ESM4 and NQM4 match no symbol of the fills)"},
         ""},
        // ES: -10 x 50 - 2 x 2.04 = -504.08; NQ: -50 x 20 - 2 x 1 = -1,002.00; lowest equity
        // with both open after 09:34 (NQ -1,000) and ES closed: 49,494.92 - 1,000.
        {"two instruments",
         nq,
         twoSymbols,
         plainBars(),
         "",
         0,
         std::string(kTradesDaysHeader) +
             "2024-03-04,50000.00,48493.92,48493.92,50000.00,1506.08,493.92,48000.00,BREACHED,"
             "WARNING,-1506.08,yes,,,,\n"
             "2024-03-05,48493.92,48493.92,48493.92,48493.92,0.00,493.92,48000.00,OK,WARNING,0.00,"
             "no,,,,\n",
         {},
         ""},
        {"no time zone",
         R"j("tickSize": 0.25, "tickValue": 12.5, "fills": "f.csv",
         "bars": "b.csv")j",
         kPlainFills,
         plainBars(),
         "",
         2,
         "",
         {"f.csv: line 2, column Time: \"2024-03-04 09:31:05\" has no Z and no offset, so the "
          "tables need a time zone: write for example \"timeZone\": \"America/New_York\" (a "
          "name veskar-sim zones lists) into the trades block of "},
         ""},
        // The day starts before the fill's commission: at the first bar, and at the reset.
        {"first fill at the first bar and before the bars",
         kPlainBlock,
         "Time,Side,Qty,Price\n2024-03-04 09:30:00,Buy,2,5000\n2024-03-04 09:33:10,Sell,2,4990\n"
         "2024-03-05 09:30:00,Buy,1,4990\n2024-03-05 09:35:00,Sell,1,4990\n",
         plainBars(),
         "",
         0,
         std::string(kTradesDaysHeader) +
             "2024-03-04,50000.00,48991.84,48991.84,50000.00,1008.16,991.84,48000.00,BREACHED,"
             "OK,-1008.16,yes,,,,\n"
             "2024-03-05,48991.84,48987.76,48987.76,48991.84,4.08,987.76,48000.00,OK,OK,-4.08,yes,,"
             ",,"
             "\n",
         {},
         ""},
        {"price typo and a position left open",
         kPlainBlock,
         "Time,Side,Qty,Price\n2024-03-04 09:31:05,Buy,2,5000\n2024-03-04 09:33:10,Sell,2,4099\n"
         "2024-03-05 09:34:00,Buy,1,4990\n",
         plainBars(),
         "",
         0,
         "",
         {"finished with 2 warnings (listed above and in warnings.txt)"},
         "f.csv: line 3: price 4099 lies outside its bar's low 4990 to high 4990 by more than "
         "one tick (b.csv line 5); it was played as written\n"
         "f.csv: line 4: a position of 1 is still open after the last bar (b.csv line 13); "
         "nothing prices it after that bar\n"},
        {"date and time columns, 12-hour clock, BOT and SLD",
         kPlainBlock + R"j(, "dateFormat": "MM/DD/YYYY")j",
         "Date,Time,Action,Quantity,Price\n03/04/2024,9:31:05 AM,BOT,2,5000\n"
         "03/04/2024,09:33:10 am,SLD,2,4990\n",
         tradesBars("Date,Time,Open,High,Low,Close", ',',
                    [](const std::string& d, int h, int m) {
                        return d.substr(5, 2) + "/" + d.substr(8, 2) + "/" + d.substr(0, 4) + "," +
                               std::to_string(h) + ":" + std::to_string(m) + " AM";
                    }),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"semicolons, decimal comma, commission column",
         R"j("tickSize": 0.25, "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv",
           "timeZone": "America/New_York", "dateFormat": "DD.MM.YYYY")j",
         "Time;B/S;Qty;Price;Commission\n04.03.2024 09:31:05;Bought;2;5000,00;-4,08\n"
         "04.03.2024 09:33:10;Sold;2;4990,00;-4,08\n",
         tradesBars(
             "Date Time;Open;High;Low;Close", ';',
             [](const std::string& d, int h, int m) {
                 return d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4) + " 0" +
                        std::to_string(h) + ":" + std::to_string(m);
             },
             true),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"signed quantity, fees, DD/MM/YYYY",
         kPlainBlock + R"j(, "dateFormat": "DD/MM/YYYY")j",
         "Time,Qty,Price,Fees\n04/03/2024 09:31:05,2,5000,4.08\n04/03/2024 09:33:10,-2,4990,4.08\n",
         tradesBars("Time,Open,High,Low,Close", ',',
                    [](const std::string& d, int h, int m) {
                        return d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4) + " 0" +
                               std::to_string(h) + ":" + std::to_string(m);
                    }),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"separator not recognised",
         kPlainBlock,
         "Time|Side|Qty|Price\n",
         plainBars(),
         "",
         2,
         "",
         {"f.csv: line 1: expected a header row of columns separated by \",\" or \";\" (the "
          "separator was not recognised: the row is one column, \"Time|Side|Qty|Price\")"},
         ""},
    };
    for (const TradesCase& c : cases) {
        SCOPED_TRACE(c.name);
        playTradesCase(c, {{"nq.csv", nqBars}});
    }
}

// The two days of the plain case as other exports write them: each case failed before the
// simulator read its layout, or played a wrong contract without a word.
TEST_F(SimProcess, TradesExportsOfOtherLayoutsGiveThePlainDays) {
    const auto monthFirst = [](const std::string& d, int h, int m) {
        return d.substr(5, 2) + "/" + d.substr(8, 2) + "/" + d.substr(0, 4) + " " +
               std::to_string(h) + ":" + std::to_string(m) + ":00";
    };
    // The plain bars with their prices written by `price` ("5.000,00").
    const auto barsWith = [](char separator,
                             const std::function<std::string(const std::string&)>& price) {
        std::string text = std::string("Time") + separator + "Open" + separator + "High" +
                           separator + "Low" + separator + "Close\n";
        for (int day : {4, 5}) {
            for (int m = 30; m < 36; ++m) {
                text += isoMinute("2024-03-0" + std::to_string(day), 9, m);
                for (int k = 0; k < 4; ++k) {
                    text += separator + price(day == 4 && m < 33 ? "5000" : "4990");
                }
                text += "\n";
            }
        }
        return text;
    };
    const std::string commaBlock =
        R"j("tickSize": 0.25, "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv",
           "timeZone": "America/New_York")j";
    const std::string semicolonFills =
        "Date;Time;Action;Quantity;Price;Commission\n04.03.2024;09:33:10;SLD;2;4.990,00;-4,08\n"
        "04.03.2024;09:31:05;BOT;2;5.000,00;-4,08\n";
    const auto withPoints = [](const std::string& p) {
        return p.substr(0, 1) + "." + p.substr(1) + ",00";
    };
    const auto withCommas = [](const std::string& p) {
        return "\"" + p.substr(0, 1) + "," + p.substr(1) + ".00\"";
    };
    const std::string esFills =
        "Time,Symbol,Side,Qty,Price\n2024-03-04 09:31:05,ESM4,Buy,2,5000\n"
        "2024-03-04 09:33:10,ESM4,Sell,2,4990\n";
    const std::string esEntry =
        R"j("fills": "f.csv", "timeZone": "America/New_York", "instruments": {
        "ES": {"tickSize": 0.25, "tickValue": 12.5, "commissionPerSide": 2.04, "bars": "b.csv"}})j";
    std::string londonBars = "Time,Open,High,Low,Close\n";
    for (int day : {4, 5}) {
        for (int m = 30; m < 36; ++m) {
            const char* p = day == 4 && m < 33 ? "5000" : "4990";
            londonBars += isoMinute("2024-03-0" + std::to_string(day), 14, m) + "," + p + "," + p +
                          "," + p + "," + p + "\n";
        }
    }
    const TradesCase cases[] = {
        {"day-first fills, ISO bars",
         kPlainBlock + R"j(, "dateFormat": "DD.MM.YYYY")j",
         "Date,Time,Side,Qty,Price\n04.03.2024,09:31:05,Buy,2,5000\n04.03.2024,09:33:10,Sell,2,"
         "4990\n",
         plainBars(),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"bars in a date order of their own",
         kPlainBlock + R"j(, "dateFormat": "DD.MM.YYYY", "barsDateFormat": "MM/DD/YYYY")j",
         "Time,Side,Qty,Price\n04.03.2024 09:31:05,Buy,2,5000\n2024-03-04 09:33:10,Sell,2,4990\n",
         tradesBars("Time,Open,High,Low,Close", ',', monthFirst),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"thousands grouped with points beside a decimal comma, newest row first",
         commaBlock + R"j(, "dateFormat": "DD.MM.YYYY")j",
         semicolonFills,
         barsWith(';', withPoints),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"thousands grouped with commas beside a decimal point",
         kPlainBlock,
         "Time,Side,Qty,Price\n2024-03-04 09:31:05,Buy,2,\"5,000.00\"\n"
         "2024-03-04 09:33:10,Sell,2,\"4,990\"\n",
         barsWith(',', withCommas),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"a lone point before three digits with decimalComma",
         commaBlock + R"j(, "dateFormat": "DD.MM.YYYY", "decimalComma": true)j",
         "Date;Time;Action;Quantity;Price;Commission\n04.03.2024;09:31:05;BOT;2;5.000;-4,08\n"
         "04.03.2024;09:33:10;SLD;2;4.990;-4,08\n",
         barsWith(';', withPoints),
         "",
         0,
         kPlainDays,
         {},
         ""},
        {"a lone point before three digits without decimalComma",
         commaBlock + R"j(, "dateFormat": "DD.MM.YYYY")j",
         "Date;Time;Action;Quantity;Price;Commission\n04.03.2024;09:31:05;BOT;2;5.000;-4,08\n",
         barsWith(';', withPoints),
         "",
         2,
         "",
         {"f.csv: line 2, column Price: expected a price, not \"5.000\": \".\" may group "
          "thousands (5000) or be the decimal sign (5.000); remove the thousands separator or "
          "set `decimalComma` in the trades block"},
         ""},
        {"digits grouped other than in threes",
         commaBlock + R"j(, "dateFormat": "DD.MM.YYYY")j",
         "Date;Time;Action;Quantity;Price;Commission\n04.03.2024;09:31:05;BOT;2;50.00,00;-4,08\n",
         barsWith(';', withPoints),
         "",
         2,
         "",
         {"f.csv: line 2, column Price: expected a price, not \"50.00,00\": \".\" groups the "
          "digits of thousands in threes (7.215,00)"},
         ""},
        {"zone aliases, times in London, the first breach on the session clock",
         R"j("tickSize": 0.25, "tickValue": 12.5, "commissionPerSide": 2.04, "fills": "f.csv",
             "bars": "b.csv", "timeZone": "GB")j",
         "Time,Side,Qty,Price\n2024-03-04 14:31:05,Buy,2,5000\n2024-03-04 14:33:10,Sell,2,4990\n",
         londonBars,
         R"j(, "Session reset time": {"time": "17:00:00", "zone": "US/Eastern"})j",
         0,
         kPlainDays,
         {"first BREACHED: daily loss on trade date 2024-03-04 at 2024-03-04 09:33:00 "
          "America/New_York\n",
          "(outputs at 2024-03-05 09:35:45 America/New_York)"},
         ""},
        {"a zone name that is not listed",
         R"j("tickSize": 0.25, "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv",
             "timeZone": "US/Estern")j",
         kPlainFills,
         plainBars(),
         "",
         2,
         "",
         {"trades.timeZone: expected a zone name that veskar-sim zones lists, such as "
          "America/New_York, not \"US/Estern\" (the nearest listed names: America/New_York"},
         ""},
        {"an instruments entry named by the root symbol",
         esEntry,
         esFills,
         plainBars(),
         "",
         0,
         kPlainDays,
         {"instruments:\n  ESM4: 1 point = 50.00 per contract, tick 0.25 = 12.50\n"},
         "t.json: trades.instruments.ES: played for the fills' symbol ESM4, whose root symbol it "
         "is (an entry named ESM4 says so exactly)\n"},
        {"instruments entries that match no symbol",
         R"j("fills": "f.csv", "timeZone": "America/New_York", "instruments": {
           "MESH7": {"tickSize": 0.25, "tickValue": 1.25, "bars": "b.csv"},
           "NQ": {"tickSize": 0.25, "tickValue": 5, "bars": "b.csv"}})j",
         esFills,
         plainBars(),
         "",
         2,
         "",
         {"f.csv: expected an \"instruments\" entry for every symbol (found ESM4; no entry for "
          "ESM4; MESH7 and NQ match no symbol of the fills)"},
         ""},
        // 10 points x 20 x 2 = 400 lost, where MES loses 100.
        {"a micro contract with its point value as the tick value",
         R"j("tickSize": 0.25, "tickValue": 5, "fills": "f.csv", "bars": "b.csv",
             "timeZone": "America/New_York")j",
         "Time,Symbol,Side,Qty,Price\n2024-03-04 09:31:05,MESM4,Buy,2,5000\n"
         "2024-03-04 09:33:10,MESM4,Sell,2,4990\n",
         plainBars(),
         "",
         0,
         std::string(kTradesDaysHeader) +
             "2024-03-04,50000.00,49600.00,49600.00,50000.00,400.00,1600.00,48000.00,OK,OK,"
             "-400.00,yes,,,,\n"
             "2024-03-05,49600.00,49600.00,49600.00,49600.00,0.00,1600.00,48000.00,OK,OK,0.00,no,,,"
             ",\n",
         {"instruments:\n  MESM4: 1 point = 20.00 per contract, tick 0.25 = 5.00\n"},
         "t.json: trades: MESM4: 1 point = 20.00 per contract, tick 0.25 = 5.00 as the block "
         "gives it, but MES is 1 point = 5.00 per contract, tick 0.25 = 1.25 (the tickValue "
         "given is MES's value of a whole point): every profit and loss was played at 4 times "
         "the contract's\n"},
        {"prices off the grid of the tick size",
         R"j("tickSize": 0.3, "tickValue": 3.75, "fills": "f.csv", "bars": "b.csv",
             "timeZone": "America/New_York")j",
         kPlainFills,
         plainBars(),
         "",
         0,
         "",
         {},
         "f.csv: line 2: price 5000 is no whole number of ticks of 0.3, nor are 49 more prices of "
         "the fills and bars (contract: 1 point = 12.50 per contract, tick 0.3 = 3.75): the tick "
         "size, and with it the tick value, may not be the contract's\n"},
    };
    for (const TradesCase& c : cases) {
        SCOPED_TRACE(c.name);
        playTradesCase(c);
    }
}

// A European broker's two contracts over a weekend (tests/sim-cases/trades-european): the start
// balance the block gives is the day's, not an estimate; the weekend's trade dates are rows of
// days.csv without pictures; every time of the summary is on the session zone's clock.
TEST_F(SimProcess, EuropeanExportOverAWeekend) {
    const fs::path scenario =
        fs::path(VESKAR_SOURCE_DIR) / "tests/sim-cases/trades-european/trades-european.json";
    const fs::path out = dir_ / "out";
    const RunResult r =
        run("run '" + scenario.string() + "' --out '" + out.string() + "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = fileText(out / "messages.log");
    EXPECT_NE(log.find("Veskar | DU-40817 | Started for trade date 2026-12-03 | session start "
                       "balance 50,000.00 | account size 50,000.00\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("estimated"), std::string::npos) << log;
    const std::vector<std::string> days = linesOf(fileText(out / "days.csv"));
    ASSERT_EQ(days.size(), 7u);
    EXPECT_EQ(days[3].rfind("2026-12-05,", 0), 0u);
    for (const char* line :
         {"first BREACHED: daily loss on trade date 2026-12-08 at 2026-12-08 09:32:30 "
          "America/Chicago\n",
          "(outputs at 2026-12-08 14:58:45 America/Chicago)\n",
          "instruments:\n  MESZ6: 1 point = 5.00 per contract, tick 0.25 = 1.25\n  MNQZ6: 1 point "
          "= 2.00 per contract, tick 0.25 = 0.50\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
#ifdef VESKAR_HAVE_PICTURES
    for (const char* date : {"2026-12-03", "2026-12-04", "2026-12-07", "2026-12-08"}) {
        EXPECT_TRUE(fs::exists(out / ("day-" + std::string(date) + ".png"))) << date;
    }
    for (const char* date : {"2026-12-05", "2026-12-06"}) {
        EXPECT_FALSE(fs::exists(out / ("day-" + std::string(date) + ".png"))) << date;
    }
    EXPECT_NE(r.out.find(", 4 day pictures\n"), std::string::npos) << r.out;
#endif
}

// Ten-minute bars at 5000, their times in UTC, from `first` for `count` bars.
std::string utcBars(int64_t first, int count) {
    std::string text = "Time,Open,High,Low,Close\n";
    for (int i = 0; i < count; ++i) {
        char t[40];
        const int64_t at = first + i * 600;
        const korvel::veskar::CivilDate d = korvel::veskar::civilFromDays(at / 86400);
        std::snprintf(t, sizeof t, "%04lld-%02d-%02dT%02lld:%02lld:00Z",
                      static_cast<long long>(d.year), d.month, d.day,
                      static_cast<long long>(at % 86400 / 3600),
                      static_cast<long long>(at % 3600 / 60));
        text += std::string(t) + ",5000,5000,5000,5000\n";
    }
    return text;
}

// A fill time the zone skips is refused with its place; one it repeats is played at the
// occurrence that keeps the file's order of rows (the first when nothing decides) and said in
// warnings.txt; an offset column gives the offset of a time written without one.
TEST_F(SimProcess, TradesFillTimesTheZoneSkipsOrRepeats) {
    const std::string spring = utcBars(1710043200, 24);  // 2024-03-10 04:00Z to 08:00Z
    const std::string fall = utcBars(1730606400, 30);    // 2024-11-03 04:00Z to 09:00Z
    const std::string header = "Time,Side,Qty,Price\n";
    const std::string twice = "f.csv: line ";
    const std::string passes =
        " is a time America/New_York passes twice, at -04:00 and then at "
        "-05:00; it was played at the ";
    const std::string inOrder = ", the one that keeps the rows in the file's order\n";
    struct Case {
        const char* name;
        std::string fills;
        std::string bars;
        int exitCode;
        std::string said;      // in standard output, or the error line after "veskar-sim: f.csv: "
        std::string warnings;  // warnings.txt
        std::vector<std::string> played;  // UTC times outputs.csv holds a row at
    };
    const Case cases[] = {
        {"a time in the hour skipped",
         header + "2024-03-10 01:50:00,Buy,1,5000\n2024-03-10 02:50:00,Sell,1,5000\n",
         spring,
         2,
         "line 3, column Time: expected a time that exists in "
         "America/New_York, not \"2024-03-10 02:50:00\": its clock skips it when daylight "
         "saving time starts (write the time as the clock showed it, or with its offset)\n",
         "",
         {}},
        {"times of the repeated hour in file order",
         header + "2024-11-03 01:50:00,Buy,1,5000\n2024-11-03 01:10:00,Sell,1,5000\n"
                  "2024-11-03 01:30:07,Buy,1,5000\n2024-11-03 01:40:00,Sell,1,5000\n",
         fall,
         0,
         "finished with 4 warnings",
         twice + "2: 2024-11-03 01:50:00" + passes + "first (-04:00)" + inOrder + twice +
             "3: 2024-11-03 01:10:00" + passes + "second (-05:00)" + inOrder + twice +
             "4: 2024-11-03 01:30:07" + passes + "second (-05:00)" + inOrder + twice +
             "5: 2024-11-03 01:40:00" + passes + "second (-05:00)" + inOrder,
         {"2024-11-03T05:50:00Z", "2024-11-03T06:10:00Z", "2024-11-03T06:30:07Z",
          "2024-11-03T06:40:00Z"}},
        {"a time of the repeated hour nothing decides",
         header + "2024-11-03 01:30:07,Buy,1,5000\n2024-11-03 03:00:00,Sell,1,5000\n",
         fall,
         0,
         "finished with 1 warning",
         twice + "2: 2024-11-03 01:30:07" + passes +
             "first (-04:00), as the rows around it do not tell which (an Offset column or a "
             "time with its offset would)\n",
         {"2024-11-03T05:30:07Z", "2024-11-03T08:00:00Z"}},
        {"an offset column",
         "Time,Offset,Side,Qty,Price\n2024-11-03 01:30:07,UTC-04:00,Buy,1,5000\n"
         "2024-11-03 01:10:00,-0500,Sell,1,5000\n2024-11-03 02:50:00,-5,Buy,1,5000\n"
         "2024-11-03T03:20:00Z,+01:00,Sell,1,5000\n",
         fall,
         0,
         "",
         "",
         {"2024-11-03T05:30:07Z", "2024-11-03T06:10:00Z", "2024-11-03T07:50:00Z",
          "2024-11-03T03:20:00Z"}},
        {"an offset column on the day of the skipped hour",
         "Time,Side,Qty,Price,UTC Offset\n2024-03-10 01:50:00,Buy,1,5000,-05:00\n"
         "2024-03-10 03:10:00,Sell,1,5000,-04:00\n",
         spring,
         0,
         "",
         "",
         {"2024-03-10T06:50:00Z", "2024-03-10T07:10:00Z"}},
        {"an offset that is none",
         "Time,Offset,Side,Qty,Price\n2024-11-03 01:30:07,five,Buy,1,5000\n",
         fall,
         2,
         "line 2, column Offset: expected an offset from UTC such as -05:00, "
         "-0500 or +01:00, or none, not \"five\"\n",
         "",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        writeFile(dir / "t.json",
                  R"j({"trades": {"account": "TR-1", "startBalance": 50000, "tickSize": 0.25,
            "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv",
            "timeZone": "America/New_York"}})j");
        writeFile(dir / "f.csv", c.fills);
        writeFile(dir / "b.csv", c.bars);
        const fs::path out = dir / "out";
        const RunResult r = run("run '" + (dir / "t.json").string() + "' --out '" + out.string() +
                                "' --quiet --paint last");
        ASSERT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.err, "veskar-sim: " + (dir / "f.csv").string() + ": " + c.said);
            continue;
        }
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
        EXPECT_EQ(fileText(out / "warnings.txt"), c.warnings);
        const std::string outputs = fileText(out / "outputs.csv");
        for (const std::string& time : c.played) {
            EXPECT_NE(outputs.find("," + time + ","), std::string::npos) << time;
        }
    }
}

TEST_F(SimProcess, TradesBlockErrorsNameTheField) {
    // Tables with a header and no rows are enough here, because the errors in the block itself are
    // raised without any data. b.csv stays like this for the whole test.
    writeFile(dir_ / "f.csv", "Time,Side,Qty,Price\n");
    writeFile(dir_ / "b.csv", "Time,Open,High,Low,Close\n");
    // Has no timeZone. The fills used below end in Z, so they do not need one.
    const std::string base = R"("account": "A", "startBalance": 50000, "tickSize": 0.25,
        "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv")";
    struct Case {
        const char* name;
        std::string json;
        std::string errorTail;
        // A case that leaves this out gets the empty table back, whatever the case before it
        // wrote.
        std::string fills = "Time,Side,Qty,Price\n";
    };
    std::string zeroTick = base;
    // The first 0.25 in the text is the tick size; the tick value of 12.5 does not contain it.
    zeroTick.replace(zeroTick.find("0.25"), 4, "0");
    const std::string fillsHeader = "Time,Side,Qty,Price\n2024-03-04T14:30:00Z,B,1,5000\n";
    // The last two cases test different limits. 1e308 is a valid double but too large as a price.
    // 1e12 is just allowed as a price, yet selling there after buying at 5000 gains about 1e12
    // points at 50 each, so the profit is beyond the limit.
    const Case cases[] = {
        {"steps beside", R"({"trades": {)" + base + R"(}, "steps": []})",
         "steps: expected no charts, accounts or steps beside \"trades\""},
        {"zone", R"({"trades": {)" + base + R"(, "timeZone": "Mars/Olympus"}})",
         "trades.timeZone: expected a zone name that veskar-sim zones lists, such as "
         "America/New_York"},
        {"tick size", R"({"trades": {)" + zeroTick + "}}",
         "trades.tickSize: expected a number above 0"},
        {"missing bars", R"({"trades": {"account": "A", "startBalance": 1, "tickSize": 1,
          "tickValue": 1, "fills": "f.csv", "bars": "none.csv"}})",
         "trades.bars: expected a CSV file next to the scenario ("},
        // Beyond 1e12 the study takes a figure as missing: the profit would be dropped.
        {"price beyond the study's amounts", R"({"trades": {)" + base + "}}",
         "f.csv: line 3, column Price: expected a price of at most 1e12 in size (the largest "
         "amount the study takes from the host), not \"1e308\"",
         fillsHeader + "2024-03-04T14:31:00Z,S,1,1e308\n"},
        {"profit beyond the study's amounts", R"({"trades": {)" + base + "}}",
         "f.csv: line 3: expected fills and prices that keep the balance and the profit or loss "
         "within 1e12 in size (the largest amount the study takes from the host), not ",
         fillsHeader + "2024-03-04T14:31:00Z,S,1,1e12\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir_ / "f.csv", c.fills);
        writeFile(dir_ / "t.json", c.json);
        const RunResult r = run("run '" + (dir_ / "t.json").string() + "' --out '" +
                                (dir_ / "out").string() + "' --quiet");
        EXPECT_EQ(r.exitCode, 2);
        // Searches instead of comparing, since some messages go on with a path or a figure that
        // the expected text leaves out.
        EXPECT_NE(r.err.find(c.errorTail), std::string::npos) << r.err;
    }
}

// The accounts a trades block copies its fills to: each refused entry is named by its place
// and, once it has one, its name, and nothing is played.
TEST_F(SimProcess, TradesAccountsRefusedEntriesNameTheEntry) {
    writeFile(dir_ / "f.csv", kPlainFills);
    writeFile(dir_ / "b.csv", plainBars());
    struct Case {
        const char* name;
        std::string accounts;  // the value of "accounts"
        std::string errorTail;
        std::string inputs = "";
    };
    const std::string b = R"j({"name": "COPY-B", "startBalance": 25000, "sizeFactor": 2})j";
    const Case cases[] = {
        {"unknown field", R"j(["COPY-A", {"name": "COPY-B", "size": 2}])j",
         R"(trades.accounts[1].size: account "COPY-B": expected a known field (one of: name,)"
         R"( startBalance, sizeFactor, comment))"},
        {"a name twice", R"j(["COPY-A", )j" + b + R"j(, {"name": "COPY-A"}])j",
         R"(trades.accounts[2].name: account "COPY-A": expected an account not listed before)"
         R"( (trades.accounts[0] is COPY-A))"},
        {"the block's own account", R"j(["COPY-A", "TR-1"])j",
         R"(trades.accounts[1]: account "TR-1": expected an account other than)"
         R"( trades.account (the fills of TR-1 are played on the overview chart as they are))"},
        {"size factor 0", R"j([{"name": "COPY-B", "sizeFactor": 0}])j",
         R"(trades.accounts[0].sizeFactor: account "COPY-B": expected a number above 0)"},
        {"size factor below 0", R"j([{"name": "COPY-B", "sizeFactor": -1}])j",
         R"(trades.accounts[0].sizeFactor: account "COPY-B": expected a number above 0)"},
        {"size factor as text", R"j([{"name": "COPY-B", "sizeFactor": "2"}])j",
         R"(trades.accounts[0].sizeFactor: account "COPY-B": expected a number)"},
        {"start balance 0", R"j([{"name": "COPY-B", "startBalance": 0}])j",
         R"(trades.accounts[0].startBalance: account "COPY-B": expected a number above 0)"},
        {"no name", R"j([{"sizeFactor": 2}])j",
         R"(trades.accounts[0].name: expected the trade account's name)"},
        {"an empty name", R"j([""])j", R"(trades.accounts[0]: expected the trade account's name)"},
        {"a number", R"j([7])j",
         R"(trades.accounts[0]: expected an account name, or an object of a "name")"},
        {"an empty list", "[]",
         R"(trades.accounts: expected a list of one or more account names, or objects of a)"
         R"( "name")"},
        {"a semicolon in a name", R"j(["COPY-A;COPY-B"])j",
         R"(trades.accounts[0]: account "COPY-A;COPY-B": expected a name without ";" and)"
         R"( without blanks at its ends (the overview's input "More accounts to watch)"
         R"x( (separated by ;)" lists the names separated by ";"))x"},
        {"a blank at an end", R"j([{"name": "COPY-A "}])j",
         R"(trades.accounts[0].name: account "COPY-A ": expected a name without ";" and)"},
        // Every chart would watch that account in place of its own.
        {"a trade account input", R"j(["COPY-A"])j",
         R"x(inputs["Trade account (blank = chart's account)"]: input 0 "Trade account (blank =)x"
         R"x( chart's account)": expected no such input beside trades.accounts, which plays each)x"
         R"( account on a chart of its own with that trade account and has the overview, chart)"
         R"( 0, watch them all)",
         R"j("inputs": {"Trade account (blank = chart's account)": "COPY-A"}, )j"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir_ / "t.json", "{" + c.inputs + R"j("trades": {"account": "TR-1",
            "startBalance": 50000, "accounts": )j" +
                                       c.accounts + ", " + kPlainBlock + "}}");
        const fs::path out = dir_ / "out";
        const RunResult r =
            run("run '" + (dir_ / "t.json").string() + "' --out '" + out.string() + "' --quiet");
        EXPECT_EQ(r.exitCode, 2);
        // One line: the scenario, the place and what was expected there.
        EXPECT_EQ(r.err.rfind("veskar-sim: " + (dir_ / "t.json").string() + ": " + c.errorTail, 0),
                  0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// The plain case copied to two more accounts: COPY-A at 60,000 trades twice the size, 4
// contracts (10 points x 50 x 4 = 2,000 lost, 2.04 x 4 commission each way: -2,016.32; the
// floor stops at the account size, 50,000), and "Copy B/2" half of it, 1 contract (-500, 4.08
// commission: -504.08, 50 % of the limit used: OK). The day of the loss is BREACHED for TR-1
// and COPY-A at 09:33:00, the bar at 4990 before the sale.
const std::string kCopiedAccounts =
    R"j("accounts": [{"name": "COPY-A", "startBalance": 60000, "sizeFactor": 2},
                     {"name": "Copy B/2", "sizeFactor": 0.5}], )j";

TEST_F(SimProcess, TradesRunOfSeveralAccountsReportsEachFromItsOwnChart) {
    // A row of COPY-A in the export is no fill of the copier's: only TR-1's rows are played.
    const TradesCase c{
        "three accounts",
        kCopiedAccounts + kPlainBlock,
        "Account,Time,Side,Qty,Price\nTR-1,2024-03-04 09:31:05,Buy,2,5000\n"
        "COPY-A,2024-03-04 09:32:10,Buy,9,5000\nTR-1,2024-03-04 09:33:10,Sell,2,4990\n",
        plainBars(),
        "",
        0,
        "account," + std::string(kTradesDaysHeader) +
            "TR-1,2024-03-04,50000.00,48991.84,48991.84,50000.00,1008.16,991.84,48000.00,"
            "BREACHED,OK,-1008.16,yes,,,,\n"
            "TR-1,2024-03-05,48991.84,48991.84,48991.84,48991.84,0.00,991.84,48000.00,OK,OK,0.00,"
            "no,,,,\n"
            "COPY-A,2024-03-04,60000.00,57983.68,57983.68,60000.00,2016.32,7983.68,50000.00,"
            "BREACHED,OK,-2016.32,yes,,,,\n"
            "COPY-A,2024-03-05,57983.68,57983.68,57983.68,57983.68,0.00,7983.68,50000.00,OK,OK,"
            "0.00,no,,,,\n"
            "Copy B/2,2024-03-04,50000.00,49495.92,49495.92,50000.00,504.08,1495.92,48000.00,OK,"
            "OK,-504.08,yes,,,,\n"
            "Copy B/2,2024-03-05,49495.92,49495.92,49495.92,49495.92,0.00,1495.92,48000.00,OK,OK,"
            "0.00,no,,,,\n",
        // Each account's days and its verdict, in the words of a run of one account.
        {"trade days of TR-1:\n  2024-03-04  BREACHED (daily loss BREACHED, drawdown OK)  end "
         "balance 48991.84\n  2024-03-05  OK  end balance 48991.84\nTR-1: first BREACHED: daily "
         "loss on trade date 2024-03-04 at 2024-03-04 09:33:00 America/New_York\n",
         "trade days of COPY-A:\n  2024-03-04  BREACHED (daily loss BREACHED, drawdown OK)  end "
         "balance 57983.68\n  2024-03-05  OK  end balance 57983.68\nCOPY-A: first BREACHED: "
         "daily loss on trade date 2024-03-04 at 2024-03-04 09:33:00 America/New_York\n",
         "trade days of Copy B/2:\n  2024-03-04  OK  end balance 49495.92\n  2024-03-05  OK  end "
         "balance 49495.92\nCopy B/2: no rule was BREACHED\n",
         "chart 0: account TR-1\n", "chart 1: account COPY-A\n", "chart 2: account Copy B/2\n",
         "f.csv: skipped 1 row of other accounts (COPY-A 1); played only TR-1, copied to COPY-A "
         "and Copy B/2\n"},
        ""};
    playTradesCase(c);
    const fs::path out = dir_ / c.name / "out";
    const std::string events = fileText(out / "events.csv");
    // Each chart's study watches its own account, from its own start balance, and keeps its
    // own state file.
    for (const char* line :
         {",0,log,,\"Veskar | TR-1 | Daily loss BREACHED | used 1,004.08 of 1,000.00 (100%)",
          ",1,log,,\"Veskar | COPY-A | Started for trade date 2024-03-04 | session start balance "
          "60,000.00 | account size 50,000.00\"\n",
          ",1,log,,\"Veskar | COPY-A | Daily loss BREACHED | used 2,008.16 of 1,000.00 (200%)",
          ",2,log,,\"Veskar | Copy B/2 | New session 2024-03-05 | start balance 49,495.92 | "
          "highest close 50,000.00\"\n"}) {
        EXPECT_NE(events.find(line), std::string::npos) << line << "\n" << events;
    }
    EXPECT_EQ(events.find(",2,alert,"), std::string::npos) << events;
    int states = 0;
    for (const auto& entry : fs::directory_iterator(out / "data" / "KorvelVeskar")) {
        states += entry.path().extension() == ".state" ? 1 : 0;
    }
    EXPECT_EQ(states, 3);
    const RunResult files = run("files");
    ASSERT_EQ(files.exitCode, 0) << files.err;
    EXPECT_NE(files.out.find("day-*.png                  not compared  a picture of each trade "
                             "day, day-<date>.png, with several accounts "
                             "day-<account>-<date>.png (trades scenarios)\n"),
              std::string::npos)
        << files.out;
    EXPECT_EQ(unlistedFiles(out, files.out), std::vector<std::string>());
#ifdef VESKAR_HAVE_PICTURES
    // The account in each name, in a form every file system takes: a name that lost a byte
    // ends in its hash, so no two accounts share a picture.
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("day-", 0) == 0) {
            pictures.push_back(name);
        }
    }
    std::sort(pictures.begin(), pictures.end());
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(pictures.begin(), pictures.begin() + 2),
              (std::vector<std::string>{"day-COPY-A-2024-03-04.png", "day-COPY-A-2024-03-05.png"}));
    const std::string copyB = pictures[2].substr(0, pictures[2].size() - 15);
    EXPECT_EQ(copyB.size(), std::string("day-Copy_B_2-12345678").size()) << pictures[2];
    EXPECT_EQ(copyB.rfind("day-Copy_B_2-", 0), 0u) << pictures[2];
    EXPECT_EQ(copyB.find_first_not_of("0123456789abcdef", 13), std::string::npos) << pictures[2];
    EXPECT_EQ(pictures[2], copyB + "-2024-03-04.png");
    EXPECT_EQ(pictures[3], copyB + "-2024-03-05.png");
    EXPECT_EQ(std::vector<std::string>(pictures.begin() + 4, pictures.end()),
              (std::vector<std::string>{"day-TR-1-2024-03-04.png", "day-TR-1-2024-03-05.png"}));
    EXPECT_FALSE(fs::exists(out / "day-2024-03-04.png"));
    // The overview's panel at the end, and the panel of the first BREACHED of any account.
    EXPECT_TRUE(fs::exists(out / "panel.png"));
    EXPECT_TRUE(fs::exists(out / "panel-breach.png"));
#endif
}

// The overview, chart 0, watches the copied accounts through the study's input "More accounts
// to watch (separated by ;)", set by its label; a study that registers no such input is said
// to watch its own account alone, and every account is still played on its own chart.
TEST_F(SimProcess, TradesOverviewWatchesTheCopiedAccounts) {
    korvel::veskar::sim::Host host;
    std::string error;
    ASSERT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
    const bool registered =
        host.addChart().inputByLabel("More accounts to watch (separated by ;)") >= 0;
    const TradesCase c{
        "overview", kCopiedAccounts + kPlainBlock, kPlainFills, plainBars(), "", 0, "", {}, ""};
    playTradesCase(c);
    // Played once more for what it says on the error output.
    const fs::path out = dir_ / c.name / "out";
    const RunResult again = run("run '" + (dir_ / c.name / "t.json").string() + "' --out '" +
                                out.string() + "' --quiet --paint last");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::string note =
        "veskar-sim: note: the study library registers no input \"More accounts to watch "
        "(separated by ;)\", so chart 0 watches TR-1 alone; every account's figures come from "
        "its own chart\n";
    ASSERT_TRUE(registered);
    EXPECT_EQ(again.err.find(note), std::string::npos) << again.err;
    // Each account's story is told by its own chart, played first; the overview's panel has a
    // line for each copied account.
    const std::string drawn = fileText(out / "draw.log");
    for (const std::string account : {"COPY-A", "Copy B/2"}) {
        EXPECT_NE(drawn.find("\"" + account + "\""), std::string::npos) << account << "\n" << drawn;
    }
}

TEST_F(SimProcess, InputsAndZonesListWhatTheStudyRegistered) {
    using namespace korvel::veskar::sim;
    using korvel::veskar::zoneRuleTable;
    Host host;
    std::string error;
    ASSERT_TRUE(host.loadLibrary(VESKAR_LIBRARY, error)) << error;
    const Chart& chart = host.addChart();
    RunResult inputs = run("inputs");
    ASSERT_EQ(inputs.exitCode, 0) << inputs.err;
    int listed = 0;
    for (int32_t i = 0; i < chart.inputCount(); ++i) {
        if (chart.input(i).defined) {
            ++listed;
            EXPECT_NE(
                inputs.out.find("\n" + std::to_string(i) + "  \"" + chart.input(i).label + "\"\n"),
                std::string::npos)
                << chart.input(i).label;
        }
    }
    EXPECT_EQ(listed, 34);
    for (const char* line : {
             "\n13  \"Warning at % of limit used\"\n    number (single precision), default 70, "
             "from 1 to 99\n",
             "\n14  \"Critical at % of limit used\"\n    number (single precision), default 90, "
             "from 2 to 100\n",
             "\n12  \"Session reset time\"\n    time of day with time zone, default {\"time\": "
             "\"17:00:00\", \"zone\": \"America/Chicago\"}\n",
             "\n21  \"OK colour\"\n    colour, default \"#02C076\"\n",
             "\n18  \"Panel position\"\n    list, default \"Bottom left\"\n    items: 0 \"Top "
             "left\", 1 \"Top right\", 2 \"Bottom left\", 3 \"Bottom right\"\n",
         }) {
        EXPECT_NE(inputs.out.find(line), std::string::npos) << line;
    }

    RunResult zones = run("zones");
    ASSERT_EQ(zones.exitCode, 0) << zones.err;
    std::vector<std::string> lines = linesOf(zones.out);
    ASSERT_GE(lines.size(), zoneRuleTable.size());
    const size_t first = lines.size() - zoneRuleTable.size();
    for (size_t i = 0; i < zoneRuleTable.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& line = lines[first + i];
        char index[8];
        std::snprintf(index, sizeof index, "%2d  ", static_cast<int>(i));
        EXPECT_EQ(line.rfind(index, 0), 0u) << line;
        if (zoneRuleTable[i][0] != '\0') {
            EXPECT_EQ(line.substr(line.size() - std::strlen(zoneRuleTable[i])), zoneRuleTable[i]);
            EXPECT_NE(line.find(hostZones[i].name), std::string::npos) << line;
        }
    }
    EXPECT_NE(zones.out.find(" 6  America/Chicago       CST-06CDT+01,M3.2.0/02:00,M11.1.0/02:00\n"),
              std::string::npos);
}

// The scenario behind several checks below: one chart, TR-1 at 50,000, a few steps.
std::string dayWith(const std::string& inputs, const std::string& steps) {
    // Account size and start balance are both fixed at 50,000, so losses are measured from a known
    // figure on the first call. inputs is joined with a comma when it is not empty and must not
    // bring its own.
    return scenarioWith(R"x("Account size (0 = current balance)": 50000,)x"
                        R"x( "Session start balance today (0 = automatic)": 50000)x" +
                            std::string(inputs.empty() ? "" : ", ") + inputs,
                        steps);
}

TEST_F(SimProcess, SubSecondTimesAndZonesByName) {
    // Tokyo is 18:00 at 09:00 UTC: past its 17:00 reset, so the trade date is the next day;
    // Chicago (by index) is at 03:00 and still in the session of 2024-01-02.
    struct Case {
        // Raw JSON: the name carries its own quotes and the index has none, so both ways of giving
        // a zone go through one scenario text.
        const char* zone;
        const char* tradeDate;
    };
    for (const Case& c : {Case{"\"Asia/Tokyo\"", "2024-01-03"}, Case{"6", "2024-01-02"}}) {
        SCOPED_TRACE(c.zone);
        // The step before it ends at 09:00:01.250, two calls of half a second after 09:00:00.250,
        // so this time lies just ahead of the clock.
        writeFile(dir_ / "day.csv", "at,calls\n2024-01-02T09:00:01.5Z,1\n");
        writeFile(dir_ / "day.json",
                  dayWith(std::string(R"("Session reset time": {"time": "17:00:00", "zone": )") +
                              c.zone + "}",
                          R"({"at": "2024-01-02T09:00:00.250Z", "calls": 2, "advance": 0.5},)"
                          R"( {"csv": "day.csv"})"));
        const fs::path out = dir_ / "out";
        RunResult r =
            run("run '" + (dir_ / "day.json").string() + "' --out '" + out.string() + "' --quiet");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> rows = linesOf(fileText(out / "outputs.csv"));
        // The header, two calls from the step and one from the table.
        ASSERT_EQ(rows.size(), 4u);
        // 27 characters cover the chart, the time with milliseconds and the commas after them. The
        // .5 of the table comes out as .500.
        EXPECT_EQ(rows[1].substr(0, 27), "0,2024-01-02T09:00:00.250Z,");
        EXPECT_EQ(rows[2].substr(0, 27), "0,2024-01-02T09:00:00.750Z,");
        EXPECT_EQ(rows[3].substr(0, 27), "0,2024-01-02T09:00:01.500Z,");
        EXPECT_NE(fileText(out / "messages.log")
                      .find(std::string("Started for trade date ") + c.tradeDate),
                  std::string::npos);
    }
}

TEST_F(SimProcess, OutputValuesAreTheShortestSinglePrecisionText) {
    // 100.10 lost: 899.9 left to the daily limit and 1,899.9 to the floor, which single
    // precision holds as 899.900024... and 1899.900024...
    writeFile(dir_ / "day.json",
              dayWith("", R"({"at": "2024-01-02T15:00:00Z", "calls": 2},)"
                          R"( {"accounts": {"TR-1": {"cashBalance": 49899.9}}, "calls": 2})"));
    const fs::path out = dir_ / "out";
    RunResult r =
        run("run '" + (dir_ / "day.json").string() + "' --out '" + out.string() + "' --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> rows = linesOf(fileText(out / "outputs.csv"));
    EXPECT_EQ(rows.back(), "0,2024-01-02T15:00:00Z,899.9,1899.9,48000,,,0,0,0,0,0,0");
}

TEST_F(SimProcess, DataFolderIsPlayedOnAndForeignFilesAreNeverTouched) {
    // The example passes its daily limit, so its state file records alerts already given, which
    // the second run depends on.
    const std::string scenario = (exampleDir() / "losing-day.json").string();
    const fs::path first = dir_ / "first";
    ASSERT_EQ(run("run '" + scenario + "' --out '" + first.string() + "' --quiet").exitCode, 0);

    // A trader's own data folder: the state of the day so far, and files of their own.
    const fs::path data = dir_ / "my-data";
    fs::create_directories(data / "KorvelVeskar");
    fs::copy_file(first / "data/KorvelVeskar/TR-55021.state", data / "KorvelVeskar/TR-55021.state");
    // Neither file belongs to the account of the run. The first lies right beside the state file
    // in use, so a clean-up of the whole folder would remove it.
    writeFile(data / "KorvelVeskar/OTHER.state", "not ours");
    writeFile(data / "notes.txt", "mine");
    const fs::path second = dir_ / "second";
    RunResult r = run("run '" + scenario + "' --out '" + second.string() + "' --data '" +
                      data.string() + "' --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The alerts of this trade day were given in the first run: played on its state, none again.
    EXPECT_EQ(fileText(first / "alerts.log").empty(), false);
    EXPECT_EQ(fileText(second / "alerts.log"), "");
    // With --data the state is kept in the given folder, and no second copy may appear under the
    // output folder.
    EXPECT_FALSE(fs::exists(second / "data"));
    EXPECT_EQ(fileText(data / "KorvelVeskar/OTHER.state"), "not ours");
    EXPECT_EQ(fileText(data / "notes.txt"), "mine");
    EXPECT_NE(r.out.find("; state files in " + (data / "KorvelVeskar").string() + "\n"),
              std::string::npos)
        << r.out;
    // A wrong path must be refused and not created, since a run on a new empty folder would look
    // like a day without any earlier state.
    RunResult missing = run("run '" + scenario + "' --out '" + second.string() + "' --data '" +
                            (dir_ / "nowhere").string() + "'");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "veskar-sim: " + (dir_ / "nowhere").string() +
                               ": not found (--data names an existing data folder)\n");

    // Files in the output folder that no run of the simulator wrote stop the run untouched.
    struct Foreign {
        // The path within the output folder. The hint differs because the state file case points
        // to --data, while the others ask for another output folder.
        const char* file;
        const char* hint;
    };
    for (const Foreign& f : {Foreign{"outputs.csv", "choose another --out\n"},
                             Foreign{"frame-0001-chart0-20240102T143030Z.png", "--out\n"},
                             Foreign{"data/KorvelVeskar/TR-55021.state", "--data "}}) {
        SCOPED_TRACE(f.file);
        const fs::path out = dir_ / "foreign";
        // Starts from nothing each time, so the one planted file is the sole reason for the
        // refusal.
        fs::remove_all(out);
        // The state file lies two folders deep, so its parents have to be made first.
        fs::create_directories((out / f.file).parent_path());
        writeFile(out / f.file, "kept");
        // --frames is needed for the second case: without it the run would not want to write a
        // file of that name.
        RunResult refused =
            run("run '" + scenario + "' --out '" + out.string() + "' --frames --quiet");
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(
            refused.err.rfind(
                "veskar-sim: " + (out / f.file).string() + " was not written by veskar-sim", 0),
            0u)
            << refused.err;
        EXPECT_NE(refused.err.find(f.hint), std::string::npos) << refused.err;
        EXPECT_EQ(fileText(out / f.file), "kept");
        // The refusal has to come before any output, so the folder still holds just what was
        // planted.
        EXPECT_FALSE(fs::exists(out / "messages.log"));
    }
}

// Every complete scenario shown in the README and in docs/scenario.md plays as written.
TEST_F(SimProcess, DocumentedScenariosPlay) {
    int played = 0;
    for (const char* doc : {"README.md", "docs/scenario.md"}) {
        const std::string text = fileText(fs::path(VESKAR_SOURCE_DIR) / doc);
        size_t at = 0;
        // Walks through the fenced blocks. Each search starts where the last block began, so
        // blocks that are skipped are not found again.
        while ((at = text.find("```json\n", at)) != std::string::npos) {
            // The opening fence with its line end is 8 characters long.
            at += 8;
            const size_t end = text.find("\n```", at);
            ASSERT_NE(end, std::string::npos);
            const std::string block = text.substr(at, end - at);
            // A block without steps is a fragment, and one that names a CSV file would need a
            // table which the document does not supply.
            if (block.find("\"steps\"") == std::string::npos ||
                block.find("\"csv\"") != std::string::npos) {
                continue;
            }
            SCOPED_TRACE(std::string(doc) + ": " + block.substr(0, 80));
            writeFile(dir_ / "doc.json", block);
            // Uses one output folder for the whole loop, which works because the simulator accepts
            // files that it wrote itself.
            RunResult r = run("run '" + (dir_ / "doc.json").string() + "' --out '" +
                              (dir_ / "doc-out").string() + "' --quiet");
            EXPECT_EQ(r.exitCode, 0) << r.err;
            ++played;
        }
    }
    // Without a minimum the test would pass with nothing played, for example after the fences in
    // the documents were written differently.
    EXPECT_GE(played, 2);
}

// The month of the evaluation-pass example: the target is reached on day 9, a big day 11 raises
// it, and day 15 reaches it again; the summary shows the targets at the end and when they were
// first reached.
TEST_F(SimProcess, EvaluationPassExampleReachesRaisesAndReachesAgain) {
    const fs::path out = dir_ / "evaluation-pass";
    RunResult r = run("run '" + (exampleDir() / "evaluation-pass.json").string() + "' --out '" +
                      out.string() + "' --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(fileText(out / "alerts.log")),
              (std::vector<std::string>{
                  "1\tVeskar | EVAL-50K | Target REACHED | profit 3,050.00 of 3,000.00 | days 9 "
                  "of 5 | best day 1,060.00 (34%)",
                  "1\tVeskar | EVAL-50K | Target raised by the best day | best day 2,400.00 needs "
                  "a profit of 6,000.00 (at most 40%)"}));
    const std::string messages = fileText(out / "messages.log");
    for (const char* line : {"Day closed 2024-03-13 | profit -150.00 | trading days 8\n",
                             "Day closed 2024-03-18 | profit 2,400.00 | trading days 11\n"}) {
        EXPECT_NE(messages.find(line), std::string::npos) << line;
    }
    // The summary's figures are the targets' outputs; the panel it prints below is the paint's.
    EXPECT_NE(r.out.find("  targets at the end: reached; profit target 6,000.00, trading days 15, "
                         "best day 2,400.00\n"
                         "  targets first reached at 2024-03-14 10:30:30 America/Chicago\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n    Target  REACHED  target reached\n    profit 6,150.00 of 6,000.00 "
                         "(raised), days 15 of 5, best day 2,400.00 (39.0%)\n"),
              std::string::npos)
        << r.out;
}

// The summary's targets are the study's outputs: with the Message Log off, so without a "Target
// REACHED" line, it still says when they were first reached.
TEST_F(SimProcess, SummaryTellsTheTargetsReachedWithoutTheMessageLog) {
    std::string scenario = fileText(exampleDir() / "evaluation-pass.json");
    const std::string last = "\"Best day at most % of profit (0 = off)\": 40";
    ASSERT_NE(scenario.find(last), std::string::npos);
    scenario.replace(scenario.find(last), last.size(), last + ", \"Write to Message Log\": false");
    writeFile(dir_ / "silent.json", scenario);
    const fs::path out = dir_ / "silent-out";
    RunResult r =
        run("run '" + (dir_ / "silent.json").string() + "' --out '" + out.string() + "' --quiet");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileText(out / "messages.log").find("Target REACHED"), std::string::npos);
    EXPECT_NE(r.out.find("  targets first reached at 2024-03-14 10:30:30 America/Chicago\n"),
              std::string::npos)
        << r.out;
}

// Five days of one trader against a profit target of 3,000, 3 trading days and a best day of at
// most 40 %, one contract of 50 a point without commission, in at 5000 at 09:31 and out at 09:33:
// +500 (best 500, target 3,000), +1,500 (best 1,500 raises the target to 1,500 / 40 % = 3,750),
// +1,000 (profit 3,000, short of 3,750), +800 (profit 3,800 and 4 days: REACHED), -500 (profit
// 3,300: OPEN again), then a weekend and a quiet Monday that count no day. The targets' columns
// of days.csv and the last row of outputs.csv follow.
TEST_F(SimProcess, TradesDaysFollowTheTargetThroughARaiseAReachAndALoss) {
    const int points[] = {10, 30, 20, 16, -10};
    std::string fills = "Time,Side,Qty,Price\n";
    std::string bars = "Time,Open,High,Low,Close\n";
    for (int day = 0; day < 5; ++day) {
        const std::string date = "2024-03-0" + std::to_string(4 + day);
        const std::string exit = std::to_string(5000 + points[day]);
        fills += date + " 09:31:05,Buy,1,5000\n" + date + " 09:33:10,Sell,1," + exit + "\n";
        for (int m = 30; m < 36; ++m) {
            const std::string p = m < 33 ? "5000" : exit;
            bars += isoMinute(date, 9, m) + "," + p + "," + p + "," + p + "," + p + "\n";
        }
    }
    // A quiet Monday after the weekend: bars and no fills.
    for (int m = 30; m < 36; ++m) {
        bars += isoMinute("2024-03-11", 9, m) + ",4990,4990,4990,4990\n";
    }
    TradesCase c{"target-days",
                 R"j("tickSize": 0.25, "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv",
                   "timeZone": "America/New_York")j",
                 fills,
                 bars,
                 R"j(, "Profit target (0 = off)": 3000, "Minimum trading days (0 = off)": 3,
                   "Best day at most % of profit (0 = off)": 40)j",
                 0,
                 "",
                 {},
                 ""};
    playTradesCase(c);
    const fs::path out = dir_ / "target-days" / "out";
    const std::vector<std::string> rows = linesOf(fileText(out / "days.csv"));
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0] + "\n", kTradesDaysHeader);
    // The columns after the levels: day_profit, traded, trading_days, best_day, target, state.
    const std::vector<std::string> expected = {
        "2024-03-04|500.00,yes,1,500.00,3000.00,OPEN",
        "2024-03-05|1500.00,yes,2,1500.00,3750.00,OPEN",
        "2024-03-06|1000.00,yes,3,1500.00,3750.00,OPEN",
        "2024-03-07|800.00,yes,4,1500.00,3750.00,REACHED",
        "2024-03-08|-500.00,yes,5,1500.00,3750.00,OPEN",
        "2024-03-09|0.00,no,5,1500.00,3750.00,OPEN",
        "2024-03-10|0.00,no,5,1500.00,3750.00,OPEN",
        "2024-03-11|0.00,no,5,1500.00,3750.00,OPEN",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(rows[i + 1]);
        size_t cut = rows[i + 1].size();
        for (int k = 0; k < 6; ++k) {
            cut = rows[i + 1].rfind(',', cut - 1);
        }
        EXPECT_EQ(rows[i + 1].substr(0, 10) + "|" + rows[i + 1].substr(cut + 1), expected[i]);
    }
    // The last call's outputs: levels OK, the target OPEN at 3,750 after 5 days, best day 1,500.
    const std::vector<std::string> outputs = linesOf(fileText(out / "outputs.csv"));
    ASSERT_GE(outputs.size(), 2u);
    const std::string& last = outputs.back();
    EXPECT_EQ(last.substr(last.size() - std::string(",0,0,0,3750,5,1500").size()),
              ",0,0,0,3750,5,1500")
        << last;
}

// Five accounts of one program from one export: only CT-50K-04, at three times the size, breaches
// its daily limit on the losing day; at twice the size CT-50K-02 ends it at WARNING.
TEST_F(SimProcess, CopyTradingExampleBreachesOneAccountOfFive) {
    const fs::path out = dir_ / "copy-trading";
    const RunResult r = run("run '" + (exampleDir() / "copy-trading.json").string() + "' --out '" +
                            out.string() + "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* line :
         {"CT-50K-01: no rule was BREACHED\n",
          "  2024-04-09  WARNING (daily loss WARNING, drawdown OK)  end balance 51030.40\n"
          "  2024-04-10  OK  end balance 51240.48\nCT-50K-02: no rule was BREACHED\n",
          "CT-50K-03: no rule was BREACHED\n",
          "CT-50K-04: first BREACHED: daily loss on trade date 2024-04-09 at 2024-04-09 14:41:15 "
          "America/New_York\n",
          "CT-50K-05: no rule was BREACHED\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    const std::vector<std::string> days = linesOf(fileText(out / "days.csv"));
    ASSERT_EQ(days.size(), 1u + 5 * 3);
    EXPECT_EQ(days[0].rfind("account,trade_date,", 0), 0u);
    // The losing day of the account at half the size: 4 x 0.5 = 2 contracts.
    EXPECT_EQ(days[8],
              "CT-50K-03,2024-04-09,50530.04,50345.10,50343.84,50531.30,186.20,1813.80,"
              "48530.04,OK,OK,-184.94,yes,,,,");
    EXPECT_TRUE(fileText(out / "warnings.txt").empty());
    int states = 0;
    for (const auto& entry : fs::directory_iterator(out / "data" / "KorvelVeskar")) {
        states += entry.path().extension() == ".state" ? 1 : 0;
    }
    EXPECT_EQ(states, 5);
}

// Every example played as it is and with a target that is never reached: the loss rules' files
// are the same but for the targets' own lines and keys, and without the target nothing of it is
// written at all.
TEST_F(SimProcess, ExamplesAreTheSameWithAndWithoutTargets) {
    const fs::path copy = dir_ / "examples";
    fs::copy(exampleDir(), copy, fs::copy_options::recursive);
    auto withoutTargets = [](const std::string& text) {
        std::string kept;
        for (const std::string& line : linesOf(text)) {
            const bool target = line.find("| Day closed ") != std::string::npos ||
                                line.find("| Target ") != std::string::npos ||
                                line.rfind("tdays=", 0) == 0 || line.rfind("tday=", 0) == 0 ||
                                line.rfind("best=", 0) == 0 || line.rfind("tcd=", 0) == 0 ||
                                line.rfind("tgk=", 0) == 0 || line.rfind("trd=", 0) == 0;
            kept += target ? "" : line + "\n";
        }
        return kept;
    };
    std::vector<fs::path> scenarios;
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json" &&
            fileText(entry.path()).find("\"Profit target") == std::string::npos) {
            scenarios.push_back(entry.path());
        }
    }
    int played = 0;
    for (const fs::path& scenarioPath : scenarios) {
        const std::string text = fileText(scenarioPath);
        SCOPED_TRACE(scenarioPath.filename().string());
        const size_t inputs = text.find("\"inputs\": {");
        ASSERT_NE(inputs, std::string::npos);
        const fs::path withTarget = scenarioPath.parent_path() / "with-target.json";
        writeFile(withTarget, text.substr(0, inputs + 11) +
                                  "\"Minimum trading days (0 = off)\": 1000, " +
                                  text.substr(inputs + 11));
        const fs::path off = dir_ / "off", on = dir_ / "on";
        for (const auto& [scenario, folder] : {std::pair{scenarioPath, off}, {withTarget, on}}) {
            fs::remove_all(folder);
            RunResult r = run("run '" + scenario.string() + "' --out '" + folder.string() +
                              "' --quiet --paint last");
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        fs::remove(withTarget);
        for (const char* file : {"messages.log", "alerts.log"}) {
            EXPECT_EQ(fileText(off / file), withoutTargets(fileText(on / file))) << file;
        }
        // outputs.csv but for the targets' own four columns, which hold 0 without them.
        auto withoutTargetColumns = [](const std::string& csv) {
            std::string kept;
            for (const std::string& line : linesOf(csv)) {
                size_t cut = line.size();
                for (int k = 0; k < 4 && cut != std::string::npos; ++k) {
                    cut = line.rfind(',', cut - 1);
                }
                kept += line.substr(0, cut) + "\n";
            }
            return kept;
        };
        EXPECT_EQ(withoutTargetColumns(fileText(off / "outputs.csv")),
                  withoutTargetColumns(fileText(on / "outputs.csv")));
        for (const std::string& line : linesOf(fileText(off / "outputs.csv"))) {
            const std::string tail = line.substr(withoutTargetColumns(line).size() - 1);
            EXPECT_TRUE(tail == ",0,0,0,0" || tail == ",,,," ||
                        tail == ",targetState,target,tradingDays,bestDay")
                << line;
        }
        EXPECT_EQ(fileText(off / "messages.log"), withoutTargets(fileText(off / "messages.log")));
        for (const auto& state : fs::directory_iterator(off / "data" / "KorvelVeskar")) {
            const std::string offState = fileText(state.path());
            EXPECT_EQ(offState, withoutTargets(offState));
            EXPECT_EQ(offState, withoutTargets(fileText(on / "data" / "KorvelVeskar" /
                                                        state.path().filename())));
        }
        ++played;
    }
    EXPECT_GE(played, 10);
}

}  // namespace
