// A replay scenario as read from its JSON file (and the CSV tables it names).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenario/input_assignment.h"
#include "study_interface.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

// One input value as written in the scenario; resolved against the registered inputs before
// anything is played.
struct InputSetting {
    std::string key;  // input number ("4") or exact label
    nlohmann::json value;
    std::string file;  // file and JSON path, for error lines
    std::string path;
    InputAssignment resolved{};
};

struct PositionPatch {
    std::optional<double> quantity;
    std::optional<double> openProfitLoss;
    std::optional<double> closedProfitLoss;
    std::optional<double> dailyProfitLoss;
};

// Chart fields to set; unset members leave the chart as it is.
struct ChartPatch {
    std::optional<std::optional<std::string>> tradeAccount;
    std::optional<bool> tradingSimulated;
    std::optional<double> priceIncrement;
    std::optional<double> incrementValue;
    std::optional<std::array<int32_t, 4>> area;
    std::optional<int32_t> barCount;
    std::optional<double> price;
    bool removePosition = false;  // "position": null
    std::optional<PositionPatch> position;
    std::vector<InputSetting> inputs;
};

struct AccountPatch {
    bool remove = false;  // null: the account becomes unknown to the host
    std::optional<double> cashBalance;
    std::optional<double> openProfitLoss;
    std::optional<bool> simulated;
    std::optional<std::optional<std::string>> label;
};

// Trades: the points of the trades block, made one by one while it plays.
enum class StepKind { Calls, Restart, Paint, Csv, Trades };

// The first row of a CSV table that writes a chart's account.
struct CsvAccountUse {
    size_t line = 0;
    std::string path;
    const char* column = "";
};

struct Step {
    StepKind kind = StepKind::Calls;
    std::string file;  // where the step was written, for messages
    std::string path;
    bool fromTable = false;            // a CSV row: path is "line N" and fields are columns
    std::optional<int32_t> chart = 0;  // nullopt: every chart
    std::optional<HostDateTime> at;
    int64_t advanceMicros = 0;
    int32_t calls = 1;
    std::vector<std::pair<std::string, AccountPatch>> accounts;
    ChartPatch chartPatch;
    // Flat CSV columns that address the account of each called chart.
    std::optional<double> chartAccountCash;
    std::optional<double> chartAccountOpen;
    // A CSV table: read again row by row while it plays, never held whole.
    std::filesystem::path csvPath;
    int64_t csvCallsOneChart = 0;    // calls of the rows that name one chart
    int64_t csvCallsEveryChart = 0;  // calls of the rows for every chart
    std::vector<std::optional<CsvAccountUse>> csvAccountUse;  // by chart
    // The table's clock: its first "at" with its place and the time the rows before it
    // advance, the clock it ends on, or without any "at" the time all its rows advance.
    std::optional<HostDateTime> csvFirstAt;
    std::string csvFirstAtPath;
    int64_t csvAdvanceBefore = 0;
    std::optional<HostDateTime> csvEndClock;
    int64_t csvAdvanceAfter = 0;
};

struct Scenario {
    std::filesystem::path file;
    std::string fileName;  // as given on the command line
    std::vector<InputSetting> inputs;
    std::vector<ChartPatch> charts;
    std::vector<std::pair<std::string, AccountPatch>> accounts;
    std::vector<Step> steps;
    std::optional<TradesSetup> trades;  // a "trades" block, played as one Trades step
    TradesTables tradesTables;
};

}  // namespace korvel::veskar::sim
