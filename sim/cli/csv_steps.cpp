/*
 * Turns a CSV table into a list of Step values, one for each data row. The first row that is not
 * blank becomes the header and decides which Step field each later cell fills, so the columns may
 * come in any order. Cells go through strict parsers that throw ScenarioError with the line and
 * column, so one bad cell means that no steps are returned at all.
 */
#include "cli/csv_steps.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>

#include "cli/scenario_error.h"
#include "host/host.h"

namespace korvel::veskar::sim {

namespace {

// A name listed here also needs its own branch in readCsvSteps: the final else there takes every
// name it does not test for as dailyProfitLoss.
const char* const kColumns[] = {"at",
                                "advance",
                                "calls",
                                "chart",
                                "price",
                                "cashBalance",
                                "openProfitLoss",
                                "quantity",
                                "positionOpenProfitLoss",
                                "closedProfitLoss",
                                "dailyProfitLoss"};

// Works on a single line, so a quoted cell cannot span lines. The row "1,5",2 gives the cells 1,5
// and 2, because a comma inside quotes is plain text.
std::vector<std::string> splitRow(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                // Steps over the second quote of the pair, which would otherwise end the quoted
                // part.
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell has no comma after it, so it is added here; a row ending in a comma gets an
    // empty last cell.
    cells.push_back(cell);
    // Trimming comes after the quotes are gone, so blanks at the ends of a quoted cell are dropped
    // too.
    for (std::string& s : cells) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    }
    return cells;
}

// Holds references, so it must not outlive the file and column strings it was built from.
struct CellPlace {
    const std::string& file;
    size_t line;
    const std::string& column;
    [[noreturn]] void fail(const std::string& expected) const {
        throw ScenarioError(file, "line " + std::to_string(line) + ", column " + column,
                            "expected " + expected);
    }
};

double parseNumber(const std::string& text, const CellPlace& place) {
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars does not accept a leading plus sign, so one is skipped here.
    if (!text.empty() && *first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, last, value);
    // The end check rejects trailing text such as 12x, and isfinite rejects inf and nan, which
    // from_chars reads without an error.
    if (ec != std::errc() || end != last || !std::isfinite(value)) {
        place.fail("a number");
    }
    return value;
}

// The result is narrowed to 32 bits, so callers must pass bounds that fit int32_t. Parsing in 64
// bits lets a slightly too large figure reach the range check.
int32_t parseInteger(const std::string& text, const CellPlace& place, int64_t minimum,
                     int64_t maximum) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < minimum ||
        value > maximum) {
        place.fail("a whole number from " + std::to_string(minimum) + " to " +
                   std::to_string(maximum));
    }
    return static_cast<int32_t>(value);
}

}  // namespace

std::vector<Step> readCsvSteps(const std::filesystem::path& path, const std::string& displayName,
                               int32_t chartCount) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError(displayName, "", "expected a readable CSV file");
    }
    std::string line;
    size_t lineNumber = 0;
    std::vector<std::string> header;
    std::vector<Step> steps;
    while (std::getline(in, line)) {
        ++lineNumber;
        // The file is opened in binary mode, so a CRLF ending leaves a carriage return that would
        // stick to the last cell.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Rows of only blanks and commas are skipped, but they have already been counted, so
        // messages still give the line number in the file.
        if (line.find_first_not_of(" \t,") == std::string::npos) {
            continue;
        }
        std::vector<std::string> cells = splitRow(line);
        // An empty header means that no header was read yet; splitRow returns at least one cell,
        // so this branch runs for one row only.
        if (header.empty()) {
            std::map<std::string, bool> seen;
            for (const std::string& name : cells) {
                bool known = false;
                for (const char* column : kColumns) {
                    known = known || name == column;
                }
                if (!known) {
                    std::string list;
                    for (const char* column : kColumns) {
                        list += list.empty() ? "" : ", ";
                        list += column;
                    }
                    CellPlace{displayName, lineNumber, name.empty() ? "(empty)" : name}.fail(
                        "a known column name (one of: " + list + ")");
                }
                if (seen[name]) {
                    CellPlace{displayName, lineNumber, name}.fail("each column once");
                }
                seen[name] = true;
            }
            header = cells;
            continue;
        }
        // A longer row would read past the end of header below. A shorter row is fine: its missing
        // cells act like empty ones.
        if (cells.size() > header.size()) {
            throw ScenarioError(displayName, "line " + std::to_string(lineNumber),
                                "expected at most " + std::to_string(header.size()) + " cells");
        }
        Step s;
        s.file = displayName;
        s.path = "line " + std::to_string(lineNumber);
        for (size_t i = 0; i < cells.size(); ++i) {
            const std::string& name = header[i];
            const std::string& cell = cells[i];
            // Empty is not zero: the field keeps the value that a new Step has.
            if (cell.empty()) {
                continue;
            }
            CellPlace place{displayName, lineNumber, name};
            if (name == "at") {
                HostDateTime t = 0;
                if (!parseIsoDateTime(cell, t)) {
                    place.fail("a UTC date-time like 2024-01-02T15:04:05Z");
                }
                s.at = t;
            } else if (name == "advance") {
                double seconds = parseNumber(cell, place);
                // The upper bound also keeps the product below within 64 bits: 1e9 seconds are
                // 1e15 microseconds, and 0.25 seconds become 250000.
                if (seconds < 0 || seconds > 1e9) {
                    place.fail("a number of seconds from 0 to 1e9");
                }
                s.advanceMicros = std::llround(seconds * 1e6);
            } else if (name == "calls") {
                s.calls = parseInteger(cell, place, 0, 10000000);
            } else if (name == "chart") {
                if (cell == "all") {
                    s.chart = std::nullopt;
                } else {
                    // Parsed here and not with parseInteger so that the message can offer "all" as
                    // well. With a chartCount of 2, only 0 and 1 pass.
                    int64_t v = 0;
                    auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
                    if (ec != std::errc() || end != cell.data() + cell.size() || v < 0 ||
                        v >= chartCount) {
                        place.fail("a chart index from 0 to " + std::to_string(chartCount - 1) +
                                   " or all");
                    }
                    s.chart = static_cast<int32_t>(v);
                }
            } else if (name == "price") {
                s.chartPatch.price = parseNumber(cell, place);
            } else if (name == "cashBalance") {
                s.chartAccountCash = parseNumber(cell, place);
            } else if (name == "openProfitLoss") {
                s.chartAccountOpen = parseNumber(cell, place);
            } else {
                // The first position cell of a row creates the patch and later ones add to it, so
                // quantity and closedProfitLoss end up together. A row without such cells creates
                // no patch.
                PositionPatch& p = s.chartPatch.position ? *s.chartPatch.position
                                                         : s.chartPatch.position.emplace();
                double v = parseNumber(cell, place);
                if (name == "quantity") {
                    p.quantity = v;
                } else if (name == "positionOpenProfitLoss") {
                    p.openProfitLoss = v;
                } else if (name == "closedProfitLoss") {
                    p.closedProfitLoss = v;
                } else {
                    p.dailyProfitLoss = v;
                }
            }
        }
        steps.push_back(std::move(s));
    }
    // Reached with no header when the file is empty or blank throughout. A file with just a header
    // passes and gives an empty list.
    if (header.empty()) {
        throw ScenarioError(displayName, "", "expected a header row naming the step fields");
    }
    return steps;
}

}  // namespace korvel::veskar::sim
