// Runs the built veskar-sim as a process: bad scenarios and the shipped examples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "png_image.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using korvel::veskar::testing::fileText;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class SimProcess : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "the simulator is run as a process by the native tests only";
#else
        sim_ = fs::read_symlink("/proc/self/exe").parent_path() / "veskar-sim";
        if (!fs::exists(sim_)) {
            GTEST_SKIP() << "veskar-sim is not built next to the tests: " << sim_;
        }
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("veskar-sim-test-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_);
#endif
    }

    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) {
            fs::remove_all(dir_, ec);
        }
    }

    RunResult run(const std::string& arguments) {
        RunResult r;
#ifndef _WIN32
        fs::path out = dir_ / "stdout.txt";
        fs::path err = dir_ / "stderr.txt";
        std::string command = "'" + sim_.string() + "' " + arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = fileText(out);
        r.err = fileText(err);
#else
        (void)arguments;
#endif
        return r;
    }

    static fs::path exampleDir() {
        return fs::path(VESKAR_SOURCE_DIR) / "examples";
    }

    fs::path sim_;
    fs::path dir_;
};

// A one-chart scenario with a placeholder for the part under test.
std::string scenarioWith(const std::string& inputs, const std::string& steps,
                         const std::string& chartExtra = "") {
    return R"({"inputs": {)" + inputs + R"(},
  "charts": [{"tradeAccount": "TR-1", "area": [0, 0, 400, 300])" +
           chartExtra + R"(}],
  "accounts": {"TR-1": {"cashBalance": 50000}},
  "steps": [)" +
           steps + "]}";
}

struct BadScenario {
    const char* name;
    std::string json;
    std::string csv;        // written as bad.csv next to the scenario when not empty
    std::string errorTail;  // what follows "veskar-sim: FILE: "
};

TEST_F(SimProcess, BadScenarioIsRefusedWithOneLineAndPlaysNothing) {
    const std::string ok = R"({"at": "2024-01-02T15:00:00Z", "calls": 2})";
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
         R"(inputs["13"]: expected a number from 1 to 99)"},
        {"unknown list item", scenarioWith("", ok, R"(, "inputs": {"Rule preset": "Trailing"})"),
         "",
         R"(charts[0].inputs["Rule preset"]: expected a list index from 0 to 3 or one of the)"
         R"( items "Custom" "Trailing intraday, stops at start" "Trailing end-of-day, stops)"
         R"( at start" "Static drawdown")"},
        {"colour name", scenarioWith(R"("OK colour": "green")", ok), "",
         R"(inputs["OK colour"]: expected a colour "#RRGGBB")"},
        {"yes/no as text", scenarioWith(R"("Play alert sound": "yes")", ok), "",
         R"(inputs["Play alert sound"]: expected true or false)"},
        {"reset time out of range",
         scenarioWith(R"("Session reset time": {"time": "25:00:00", "zone": 6})", ok), "",
         R"(inputs["Session reset time"].time: expected a time of day "HH:MM:SS" from)"
         R"( 00:00:00 to 23:59:59)"},
        {"malformed date-time", scenarioWith("", R"({"at": "yesterday"})"), "",
         R"(steps[0].at: expected a UTC date-time like "2024-01-02T15:04:05Z")"},
        {"chart out of range", scenarioWith("", ok + R"(, {"chart": 3})"), "",
         R"(steps[1].chart: expected a chart index from 0 to 0 or "all")"},
        {"misspelt step field", scenarioWith("", R"({"colls": 2})"), "",
         "steps[0].colls: expected a known field (one of: chart, at, advance, accounts, inputs, "
         "calls, tradeAccount, tradingSimulated, priceIncrement, incrementValue, area, barCount, "
         "price, position, comment)"},
        {"account field of the wrong type",
         R"({"charts": [{}], "accounts": {"TR-1": {"cashBalance": "50000"}}, "steps": []})", "",
         "accounts[\"TR-1\"].cashBalance: expected a number"},
        {"not JSON", "{\"charts\": [", "", "expected JSON (syntax error at byte 13)"},
    };
    for (const BadScenario& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir_ / "bad.json";
        writeFile(file, c.json);
        fs::path out = dir_ / "out";
        RunResult r = run("run '" + file.string() + "' --out '" + out.string() + "'");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "veskar-sim: " + file.string() + ": " + c.errorTail + "\n");
        EXPECT_FALSE(fs::exists(out / "messages.log"));
        EXPECT_FALSE(fs::exists(out / "data"));
    }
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
        rows += ",0.1," + std::to_string(4780 + i % 7) + ",,\n";
    }
    struct Case {
        const char* name;
        std::string charts;
        std::string lastRow;
        std::string errorTail;
    };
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
        EXPECT_FALSE(fs::exists(out / "messages.log"));
    }

    // The same table without the bad row plays every row.
    writeFile(dir_ / "day.csv", rows);
    const fs::path out = dir_ / "good";
    RunResult r = run("run '" + (dir_ / "day.json").string() + "' --out '" + out.string() +
                      "' --quiet --paint last");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string outputs = fileText(out / "outputs.csv");
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), '\n'), 1 + 2001);
}

struct ExampleOutcome {
    const char* name;
    std::vector<std::string> alertBodies;  // alerts.log lines after "1\tVeskar | ACCOUNT | "
    std::string lastOutputs;               // last row of outputs.csv from the outputs on
};

TEST_F(SimProcess, ExamplesRunAndReachTheirOutcome) {
    const ExampleOutcome examples[] = {
        {"calm-day", {}, "1000,2375,48000,,"},
        {"losing-day",
         {"Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00",
          "Daily loss CRITICAL | used 920.00 of 1,000.00 (92%) | left 80.00",
          "Daily loss BREACHED | used 1,120.00 of 1,000.00 (112%) | read-only, nothing was "
          "closed"},
         "-150,850,48000,,"},
        {"trailing-eod",
         {"Daily loss WARNING | used 700.00 of 1,000.00 (70%) | left 300.00"},
         "300,1900,50000,,"},
        {"intraday-trailing",
         {"Drawdown WARNING | left 500.00 of 2,000.00 | equity 50,300.00 | floor 49,800.00",
          "Drawdown CRITICAL | left 180.00 of 2,000.00 | equity 49,980.00 | floor 49,800.00",
          "Drawdown BREACHED | equity 49,700.00 <= floor 49,800.00 | read-only, nothing was "
          "closed"},
         "700,-100,49800,,"},
        {"ledger",
         {"Daily loss WARNING | used 750.00 of 1,000.00 (75%) | left 250.00",
          "Daily loss CRITICAL | used 900.00 of 1,000.00 (90%) | left 100.00",
          "Daily loss BREACHED | used 1,100.00 of 1,000.00 (110%) | read-only, nothing was "
          "closed"},
         "-100,900,48000,,"},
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
                  "floorLine");
        const std::string& last = rows.back();
        size_t afterTime = last.find(',', last.find(',') + 1) + 1;
        EXPECT_EQ(last.substr(afterTime), e.lastOutputs);
    }
}

TEST_F(SimProcess, PaintModeAndRerunsLeaveTheSameResults) {
    const std::string scenario = (exampleDir() / "losing-day.json").string();
    const fs::path first = dir_ / "first";
    const fs::path again = dir_ / "again";
    ASSERT_EQ(run("run '" + scenario + "' --out '" + first.string() + "' --quiet").exitCode, 0);
    // The second folder is used twice: the rerun must not build on the first run's state files.
    ASSERT_EQ(run("run '" + scenario + "' --out '" + again.string() + "' --quiet").exitCode, 0);
    RunResult r =
        run("run '" + scenario + "' --out '" + again.string() + "' --paint last --frames");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* file :
         {"messages.log", "alerts.log", "outputs.csv", "data/KorvelVeskar/TR-55021.state"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(fileText(first / file), fileText(again / file));
    }
    // Every Message Log line is printed with its host time and chart.
    for (const std::string& line : linesOf(fileText(first / "messages.log"))) {
        EXPECT_NE(r.out.find("Z  chart 0  " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_NE(r.out.find("chart 0: account TR-55021"), std::string::npos);
#ifdef VESKAR_HAVE_PICTURES
    EXPECT_TRUE(fs::exists(again / "frame-0001.png"));
    EXPECT_TRUE(fs::exists(again / "frame-0005.png"));
#endif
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
    EXPECT_EQ(fileText(out / "days.csv"),
              "trade_date,start_balance,end_balance,lowest_equity,highest_equity,max_daily_used,"
              "min_drawdown_left,floor,daily_level,drawdown_level\n"
              "2024-03-04,50000.00,48991.84,48991.84,50000.00,1008.16,991.84,48000.00,BREACHED,OK\n"
              "2024-03-05,48991.84,48991.84,48991.84,48991.84,0.00,991.84,48000.00,OK,OK\n");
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
    // Each point is one step of two calls: the settled call writes the outputs.
    const std::vector<std::string> rows = linesOf(fileText(out / "outputs.csv"));
    EXPECT_EQ(rows.size(), 1 + 2 * (2 * 6 * 4 + 2));
}

TEST_F(SimProcess, TradesBlockErrorsNameTheField) {
    writeFile(dir_ / "f.csv", "Time,Side,Qty,Price\n");
    writeFile(dir_ / "b.csv", "Time,Open,High,Low,Close\n");
    const std::string base = R"("account": "A", "startBalance": 50000, "tickSize": 0.25,
        "tickValue": 12.5, "fills": "f.csv", "bars": "b.csv")";
    struct Case {
        const char* name;
        std::string json;
        std::string errorTail;
    };
    const Case cases[] = {
        {"steps beside", R"({"trades": {)" + base + R"(}, "steps": []})",
         "steps: expected no charts, accounts or steps beside \"trades\""},
        {"zone", R"({"trades": {)" + base + R"(, "timeZone": "Mars/Olympus"}})",
         "trades.timeZone: expected a zone name that veskar-sim zones lists, such as "
         "America/New_York"},
        {"tick size", R"({"trades": {)" + base + R"(, "tickSize": 0}})",
         "trades.tickSize: expected a number above 0"},
        {"missing bars", R"({"trades": {"account": "A", "startBalance": 1, "tickSize": 1,
          "tickValue": 1, "fills": "f.csv", "bars": "none.csv"}})",
         "trades.bars: expected a CSV file next to the scenario ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir_ / "t.json", c.json);
        const RunResult r = run("run '" + (dir_ / "t.json").string() + "' --out '" +
                                (dir_ / "out").string() + "' --quiet");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.errorTail), std::string::npos) << r.err;
    }
}

}  // namespace
