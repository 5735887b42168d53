/*
 * Turns the rows of a step table into Step values, and checks a whole table before it is played.
 * CsvStepReader::next reads a line, splits it into cells and takes the first row that isn't blank
 * as the header; later rows have their cell count checked and are read cell by cell into the
 * caller's Step. checkCsvSteps runs such a reader over the table with one reused row, follows the
 * clock, and gathers calls and account use into a single Csv step. Bad input leaves as a
 * ScenarioError that names the file and, where there is one, the line and column.
 */
#include "scenario/csv_steps.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <utility>

#include "host/date_time.h"
#include "host/host.h"
#include "text/csv_row.h"
#include "text/scenario_error.h"

namespace korvel::veskar::sim {

namespace {

// The names a header may use. A name added here needs its own branch in readCell or
// readPositionCell, or its cells land in the last else there, dailyProfitLoss. What it sets must
// also be reset in clearRow.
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

}  // namespace

// Stands outside the unnamed namespace because the header declares it for CsvStepReader's private
// methods. It holds references to the file and column names, so it is built for one use and must
// not outlive them. fail never returns, so code after a failed check needs no else.
struct CellPlace {
    const std::string& file;
    size_t line;
    const std::string& column;
    [[noreturn]] void fail(const std::string& expected) const {
        throw ScenarioError(file, "line " + std::to_string(line) + ", column " + column,
                            "expected " + expected);
    }
};

namespace {

// A plain decimal of at most 15 digits, such as 4780.25: the digits as an integer are exact in a
// double and so is the power of ten, so their one division is the correctly rounded value that
// std::from_chars gives too, at a fraction of its cost. False for anything else.
bool parsePlainDecimal(const char* first, const char* last, double& value) {
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The sign is kept apart and applied at the end, so "-0" still gives a negative zero.
    const bool negative = first != last && *first == '-';
    const char* p = negative ? first + 1 : first;
    int64_t digits = 0;
    int count = 0;
    int decimals = -1;  // digits after the point; -1 before a point
    for (; p != last; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p - '0');
            // Fifteen digits stay below 2^53, about 9.007e15, which keeps the integer exact in a
            // double and far from overflowing int64_t. Leading zeros count too; a longer number is
            // left to the slower path.
            if (++count > 15) {
                return false;
            }
            // Counts digits only once a point has been seen: 4780.25 ends with digits 478025 and
            // decimals 2, so the value is 478025 / 100.
            decimals += decimals >= 0 ? 1 : 0;
        } else if (*p == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    // Refuses "", "-" and ".", which pass the loop without a digit. "5." and ".5" have one and are
    // accepted.
    if (count == 0) {
        return false;
    }
    const double magnitude =
        static_cast<double>(digits) / kPowersOfTen[decimals > 0 ? decimals : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

double parseNumber(const std::string& text, const CellPlace& place) {
    double value = 0;
    // The fast path takes the usual cells. Exponents, a leading plus, more than 15 digits and
    // malformed text go on to from_chars.
    if (parsePlainDecimal(text.data(), text.data() + text.size(), value)) {
        return value;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes no leading plus, so it is skipped here.
    if (!text.empty() && *first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, last, value);
    // Three ways to fail: no number or one out of range, text left over as in "12x", and "inf" or
    // "nan", which from_chars accepts but no step field may hold.
    if (ec != std::errc() || end != last || !std::isfinite(value)) {
        place.fail("a number");
    }
    return value;
}

// The text is parsed as 64 bits and then held to the caller's range, so 3000000000 fails the range
// check instead of wrapping. The cast at the end needs limits that fit in int32_t.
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

// The fields a row sets, back to a fresh step's; the texts keep their storage.
void clearRow(Step& s) {
    s.kind = StepKind::Calls;
    s.chart = 0;
    s.at.reset();
    s.advanceMicros = 0;
    s.calls = 1;
    s.chartPatch.price.reset();
    s.chartPatch.position.reset();
    s.chartAccountCash.reset();
    s.chartAccountOpen.reset();
}

// A column of the chart's position.
void readPositionCell(Step& s, const std::string& name, const std::string& cell,
                      const CellPlace& place) {
    // The first position cell of a row creates the patch and the next ones add to it, so a row
    // without such cells carries no position at all.
    PositionPatch& p =
        s.chartPatch.position ? *s.chartPatch.position : s.chartPatch.position.emplace();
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

}  // namespace

// Opened as binary so that line ends arrive unchanged on every platform; next strips the '\r'
// itself.
CsvStepReader::CsvStepReader(const std::filesystem::path& path, std::string displayName,
                             int32_t chartCount)
    : in_(path, std::ios::binary), displayName_(std::move(displayName)), chartCount_(chartCount) {
    if (!in_) {
        throw ScenarioError(displayName_, "", "expected a readable CSV file");
    }
}

bool CsvStepReader::next(Step& step) {
    while (std::getline(in_, line_)) {
        // Counted before blank lines are skipped, so the numbers in errors match the lines of the
        // file.
        ++lineNumber_;
        if (!line_.empty() && line_.back() == '\r') {
            line_.pop_back();
        }
        // A row of nothing but blanks and commas, such as ",,,", is skipped and makes no step, not
        // even the default single call. A row meant to make one plain call needs a cell, such as a
        // 1 under calls.
        if (line_.find_first_not_of(" \t,") == std::string::npos) {
            continue;
        }
        splitCsvRow(line_, cells_);
        // An empty header_ means that no header has been read yet. takeHeader fills it once its
        // checks pass, and the loop goes on to the first data row.
        if (header_.empty()) {
            takeHeader();
            continue;
        }
        checkCellCount();
        readRow(step);
        return true;
    }
    // The end of the file without a header is an error, while a header with no rows below it is a
    // valid table without steps.
    if (header_.empty()) {
        throw ScenarioError(displayName_, "", "expected a header row naming the step fields");
    }
    return false;
}

void CsvStepReader::takeHeader() {
    std::map<std::string, bool> seen;
    for (const std::string& name : cells_) {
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
            CellPlace{displayName_, lineNumber_, name.empty() ? "(empty)" : name}.fail(
                "a known column name (one of: " + list + ")");
        }
        // operator[] adds a name as false at first sight, so true here means a repeated column.
        if (seen[name]) {
            CellPlace{displayName_, lineNumber_, name}.fail("each column once");
        }
        seen[name] = true;
    }
    header_ = cells_;
}

void CsvStepReader::checkCellCount() const {
    // readRow looks up header_[i] for every cell, so a surplus cell would read past the end of the
    // header.
    if (cells_.size() > header_.size()) {
        throw ScenarioError(displayName_, "line " + std::to_string(lineNumber_),
                            "expected at most " + std::to_string(header_.size()) + " cells");
    }
    // A short row is refused, not filled up, since a lost comma would shift values into the wrong
    // columns. With 5 columns and 3 cells, the message names columns 3 and 4, counted from 0.
    if (cells_.size() < header_.size()) {
        std::string missing;
        for (size_t i = cells_.size(); i < header_.size(); ++i) {
            missing += (missing.empty() ? "" : ", ") + header_[i];
        }
        throw ScenarioError(displayName_, "line " + std::to_string(lineNumber_),
                            "expected " + std::to_string(header_.size()) +
                                " cells as in the header, found " + std::to_string(cells_.size()) +
                                " (missing: " + missing +
                                "; an empty cell leaves a field as it is)");
    }
}

void CsvStepReader::readRow(Step& s) const {
    // Must come before the cells are read, as it wipes the fields they set.
    clearRow(s);
    s.file = displayName_;  // assigned over the last row's: no allocation
    s.path = "line ";
    s.path += std::to_string(lineNumber_);
    s.fromTable = true;
    for (size_t i = 0; i < cells_.size(); ++i) {
        const std::string& name = header_[i];
        const std::string& cell = cells_[i];
        // An empty cell leaves what clearRow set: an empty chart cell means chart 0, not all
        // charts.
        if (!cell.empty()) {
            readCell(s, name, cell, CellPlace{displayName_, lineNumber_, name});
        }
    }
}

void CsvStepReader::readCell(Step& s, const std::string& name, const std::string& cell,
                             const CellPlace& place) const {
    if (name == "at") {
        HostDateTime t = 0;
        if (!parseIsoDateTime(cell, t)) {
            place.fail(
                "a UTC date-time like 2024-01-02T15:04:05Z (fractions of a second "
                "allowed, 2024-01-02T15:04:05.250Z)");
        }
        s.at = t;
    } else if (name == "advance") {
        double seconds = parseNumber(cell, place);
        // The upper bound keeps the product below within 1e15 microseconds, well inside int64_t.
        if (seconds < 0 || seconds > 1e9) {
            place.fail("a number of seconds from 0 to 1e9");
        }
        // Rounded to the nearest microsecond, so 0.25 becomes 250000 and binary fractions don't
        // lose one by truncation.
        s.advanceMicros = std::llround(seconds * 1e6);
    } else if (name == "calls") {
        s.calls = parseInteger(cell, place, 0, 10000000);
    } else if (name == "chart") {
        s.chart = readChart(cell, place);
    } else if (name == "price") {
        s.chartPatch.price = parseNumber(cell, place);
    } else if (name == "cashBalance") {
        s.chartAccountCash = parseNumber(cell, place);
    } else if (name == "openProfitLoss") {
        s.chartAccountOpen = parseNumber(cell, place);
    } else {
        // takeHeader lets no unknown name through, so what remains is one of the four position
        // columns.
        readPositionCell(s, name, cell, place);
    }
}

std::optional<int32_t> CsvStepReader::readChart(const std::string& cell,
                                                const CellPlace& place) const {
    if (cell == "all") {
        return std::nullopt;
    }
    int64_t v = 0;
    auto [end, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    // With 3 charts, 0 to 2 pass, while 3, -1 and "1x" fail.
    if (ec != std::errc() || end != cell.data() + cell.size() || v < 0 || v >= chartCount_) {
        place.fail("a chart index from 0 to " + std::to_string(chartCount_ - 1) + " or all");
    }
    return static_cast<int32_t>(v);
}

Step checkCsvSteps(const std::filesystem::path& path, const std::string& displayName,
                   int32_t chartCount) {
    Step table;
    table.kind = StepKind::Csv;
    table.file = displayName;
    table.csvPath = path;
    // One slot per chart, empty until a row writes to that chart's account.
    table.csvAccountUse.resize(static_cast<size_t>(chartCount));
    CsvStepReader reader(path, displayName, chartCount);
    Step row;
    // The table's own clock: after its first "at" it is known, before it only the time the rows
    // advance is; resolveScenario checks the start against the steps before the table.
    std::optional<HostDateTime> clock;
    int64_t advanceBefore = 0;
    while (reader.next(row)) {
        if (row.at) {
            // An equal time is allowed; only a step backwards fails. The comparison is with the
            // clock after the earlier rows' advances, not with the last "at" cell.
            if (clock && *row.at < *clock) {
                throw ScenarioError(displayName, row.path + ", column at",
                                    "expected a time from " + formatIsoDateTime(*clock) +
                                        " on, where the steps before left the clock (time only "
                                        "goes forward)");
            }
            // Runs once, at the first "at" of the table, and stores the time advanced by the rows
            // above it.
            if (!clock) {
                table.csvFirstAt = row.at;
                table.csvFirstAtPath = row.path + ", column at";
                table.csvAdvanceBefore = advanceBefore;
            }
            // Set before the row's own advance is applied, so that a row with both starts from its
            // "at".
            clock = row.at;
        }
        // Moves the clock once it is known, and the bare sum of advances until then. Running past
        // the clock's limit is reported under the advance column.
        if (!advanceClock(clock ? *clock : advanceBefore, row.advanceMicros, row.calls)) {
            throw ScenarioError(displayName, row.path + ", column advance",
                                std::string("expected ") + kClockLimitExpected);
        }
        // An absent chart means "all" here, so its calls are summed apart from those made on one
        // chart. A row of 3 calls adds 3 to one sum or the other.
        if (row.chart) {
            table.csvCallsOneChart += row.calls;
        } else {
            table.csvCallsEveryChart += row.calls;
        }
        if (!row.chartAccountCash && !row.chartAccountOpen) {
            continue;
        }
        for (int32_t i = 0; i < chartCount; ++i) {
            std::optional<CsvAccountUse>& use = table.csvAccountUse[static_cast<size_t>(i)];
            if ((!row.chart || *row.chart == i) && !use) {
                use = CsvAccountUse{reader.lineNumber(), row.path,
                                    row.chartAccountCash ? "cashBalance" : "openProfitLoss"};
            }
        }
    }
    table.csvEndClock = clock;
    // With a known end clock the advance is already part of it, so a sum is passed on only for a
    // table without any "at".
    table.csvAdvanceAfter = clock ? 0 : advanceBefore;
    return table;
}

}  // namespace korvel::veskar::sim
