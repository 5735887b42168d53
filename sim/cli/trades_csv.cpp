// The fills and bars tables of a trades scenario: columns found by the names common exports use.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>

#include "cli/csv_row.h"
#include "cli/scenario_error.h"
#include "cli/trades.h"

namespace korvel::veskar::sim {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// One column the table needs: what it holds and the header names that stand for it.
struct WantedColumn {
    const char* what;  // "fill time"
    std::vector<const char*> names;
};

struct Table {
    std::string file;
    std::vector<std::string> header;
    std::vector<size_t> columns;  // per WantedColumn: index into the header
};

// One cell of a data row with the place needed to report it. It holds references to the table and
// the text, so it must not outlive the row callback it is made in.
struct Cell {
    const Table& table;
    size_t line;
    size_t column;
    const std::string& text;
    // An empty cell gets only the expectation; otherwise the offending text is quoted, as in
    // "expected a price, not "abc"". The column is shown as the user's own header spells it.
    [[noreturn]] void fail(const std::string& expected) const {
        throw ScenarioError(
            table.file, "line " + std::to_string(line) + ", column " + table.header[column],
            "expected " + expected + (text.empty() ? "" : ", not \"" + text + "\""));
    }
};

// Joins the accepted names for an error text: one name stands alone, two give "Close or Last",
// four give "Time, Date, Date Time or Timestamp".
std::string nameList(const WantedColumn& want) {
    std::string list;
    for (size_t i = 0; i < want.names.size(); ++i) {
        list += i == 0 ? "" : (i + 1 == want.names.size() ? " or " : ", ");
        list += want.names[i];
    }
    return list;
}

// Returns one header index per wanted column, in the order of wanted, so callers address cells by
// their position in that list and the file may order its columns freely. Header columns that match
// nothing are ignored.
std::vector<size_t> findColumns(const std::string& file, size_t line,
                                const std::vector<std::string>& header,
                                const std::vector<WantedColumn>& wanted) {
    std::vector<size_t> columns;
    for (const WantedColumn& want : wanted) {
        std::optional<size_t> found;
        for (size_t i = 0; i < header.size(); ++i) {
            const std::string name = lowerCase(header[i]);
            // The whole name has to match, apart from upper and lower case: "PRICE" is found,
            // "Price USD" is not.
            const bool matches = std::any_of(want.names.begin(), want.names.end(),
                                             [&](const char* n) { return name == lowerCase(n); });
            if (!matches) {
                continue;
            }
            // Two headers for one meaning are refused instead of picking one: a bars file with
            // both "Date" and "Time" stops here, since either could be the bar time.
            if (found) {
                throw ScenarioError(file, "line " + std::to_string(line),
                                    std::string("expected one column for the ") + want.what +
                                        " (found " + header[*found] + " and " + header[i] + ")");
            }
            found = i;
        }
        if (!found) {
            throw ScenarioError(file, "line " + std::to_string(line),
                                std::string("expected a column for the ") + want.what + " (" +
                                    nameList(want) + ")");
        }
        columns.push_back(*found);
    }
    return columns;
}

// Calls row(table, line, cells) for every data row; the first non-blank row is the header.
void readTable(
    const std::filesystem::path& path, const std::string& displayName,
    const std::vector<WantedColumn>& wanted,
    const std::function<void(const Table&, size_t, const std::vector<std::string>&)>& row) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError(displayName, "", "expected a readable CSV file");
    }
    Table table;
    table.file = displayName;
    std::string line;
    std::vector<std::string> cells;
    size_t lineNumber = 0;
    bool haveHeader = false;
    while (std::getline(in, line)) {
        // Counted before anything is skipped, so that the numbers in errors match the lines an
        // editor shows.
        ++lineNumber;
        // The file is opened in binary mode, so the carriage return of a Windows line ending is
        // still there and would otherwise stick to the last cell.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Has to go before the header is matched, or the first column's name would begin with
        // these three bytes and not be found.
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);  // byte order mark of spreadsheet exports
        }
        // Rows such as ",,," that hold only separators and blanks count as empty, before the
        // header as well as between data rows.
        if (line.find_first_not_of(" \t,") == std::string::npos) {
            continue;
        }
        splitCsvRow(line, cells);
        if (!haveHeader) {
            table.header = cells;
            table.columns = findColumns(displayName, lineNumber, cells, wanted);
            haveHeader = true;
            continue;
        }
        row(table, lineNumber, cells);
    }
    // Reached for an empty file or one with only blank rows. A header without data rows is
    // accepted and leaves the caller with an empty list.
    if (!haveHeader) {
        throw ScenarioError(displayName, "", "expected a header row naming the columns");
    }
}

// Stands in for cells that a short row lacks. It lives as long as the program because Cell keeps a
// reference to its text.
const std::string kEmpty;

// want is the position in the wanted list, not in the file. With columns {2, 0}, want 0 reads the
// third cell; if the row has only two cells, the text is empty and the reader of the cell reports
// it.
Cell cellOf(const Table& table, size_t line, const std::vector<std::string>& cells, size_t want) {
    const size_t column = table.columns[want];
    return Cell{table, line, column, column < cells.size() ? cells[column] : kEmpty};
}

double readNumberCell(const Cell& cell, const char* expected) {
    const std::string& text = cell.text;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
    if (first != last && *first == '+') {
        ++first;
    }
    double value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // The number must fill the cell: "12.5 USD" stops early, so end differs from last and the cell
    // fails. The finite check is needed because from_chars also accepts "inf" and "nan".
    if (text.empty() || ec != std::errc() || end != last || !std::isfinite(value)) {
        cell.fail(expected);
    }
    return value;
}

// The limit is on the size alone, so zero and negative prices pass.
double readPriceCell(const Cell& cell) {
    const double price = readNumberCell(cell, "a price");
    if (std::fabs(price) > kLargestTradeAmount) {
        cell.fail(
            "a price of at most 1e12 in size (the largest amount the study takes from the "
            "host)");
    }
    return price;
}

HostDateTime readTimeCell(const Cell& cell, std::string_view zoneRule) {
    HostDateTime t = 0;
    if (!parseTradeTime(cell.text, zoneRule, t)) {
        cell.fail(
            "a date-time like 2024-03-04T09:30:00, with Z or an offset such as -05:00 or "
            "none");
    }
    return t;
}

}  // namespace

std::vector<Fill> readFills(const std::filesystem::path& path, const std::string& displayName,
                            std::string_view zoneRule) {
    // The numbers 0 to 3 given to cellOf below are positions in this list; reordering it means
    // changing them too.
    const std::vector<WantedColumn> wanted = {
        {"fill time", {"Time", "Date/Time", "Fill Time", "Timestamp"}},
        {"side", {"Side", "B/S", "Action", "Buy/Sell"}},
        {"quantity", {"Qty", "Quantity", "Filled Qty", "FillQty"}},
        {"price", {"Price", "Fill Price", "Avg Price"}},
    };
    std::vector<Fill> fills;
    readTable(path, displayName, wanted,
              [&](const Table& table, size_t line, const std::vector<std::string>& cells) {
                  Fill f;
                  f.line = line;
                  f.time = readTimeCell(cellOf(table, line, cells, 0), zoneRule);
                  const Cell side = cellOf(table, line, cells, 1);
                  const std::string s = lowerCase(side.text);
                  if (s == "buy" || s == "b" || s == "long") {
                      f.side = 1;
                  } else if (s == "sell" || s == "s" || s == "short") {
                      f.side = -1;
                  } else {
                      side.fail("Buy, Sell, B, S, Long or Short");
                  }
                  const Cell qty = cellOf(table, line, cells, 2);
                  f.quantity = readNumberCell(qty, "a quantity above 0");
                  if (!(f.quantity > 0) || f.quantity > 1e9) {
                      qty.fail("a quantity above 0");
                  }
                  f.price = readPriceCell(cellOf(table, line, cells, 3));
                  fills.push_back(f);
              });
    // Exports may list the newest fill first. A stable sort keeps fills with equal times in file
    // order, so their sequence stays defined.
    std::stable_sort(fills.begin(), fills.end(),
                     [](const Fill& a, const Fill& b) { return a.time < b.time; });
    return fills;
}

std::vector<Bar> readBars(const std::filesystem::path& path, const std::string& displayName,
                          std::string_view zoneRule) {
    const std::vector<WantedColumn> wanted = {
        {"bar time", {"Time", "Date", "Date Time", "Timestamp"}},
        {"open", {"Open"}},
        {"high", {"High"}},
        {"low", {"Low"}},
        {"close", {"Close", "Last"}},
    };
    std::vector<Bar> bars;
    // A copy of the table from the first data row: readTable's own table is gone once it returns,
    // but the check for equal times below still needs the header's name for the time column.
    std::optional<Table> seen;
    readTable(path, displayName, wanted,
              [&](const Table& table, size_t line, const std::vector<std::string>& cells) {
                  Bar b;
                  b.line = line;
                  b.time = readTimeCell(cellOf(table, line, cells, 0), zoneRule);
                  b.open = readPriceCell(cellOf(table, line, cells, 1));
                  const Cell high = cellOf(table, line, cells, 2);
                  b.high = readPriceCell(high);
                  const Cell low = cellOf(table, line, cells, 3);
                  b.low = readPriceCell(low);
                  b.close = readPriceCell(cellOf(table, line, cells, 4));
                  // An open of 10, a close of 12 and a high of 11 fail here. The low is included,
                  // so a low above the high is blamed on the high cell.
                  if (b.high < std::max({b.open, b.close, b.low})) {
                      high.fail("a high at or above the open, low and close");
                  }
                  // The high needs no second look, as it has already passed against the low.
                  if (b.low > std::min(b.open, b.close)) {
                      low.fail("a low at or below the open and close");
                  }
                  bars.push_back(b);
                  if (!seen) {
                      seen = table;
                  }
              });
    std::stable_sort(bars.begin(), bars.end(),
                     [](const Bar& a, const Bar& b) { return a.time < b.time; });
    // Sorting has put equal times next to each other, so comparing neighbours finds every
    // duplicate, even when the rows were far apart in the file.
    for (size_t i = 1; i < bars.size(); ++i) {
        if (bars[i].time == bars[i - 1].time) {
            const Bar& later = bars[i].line > bars[i - 1].line ? bars[i] : bars[i - 1];
            const Bar& earlier = bars[i].line > bars[i - 1].line ? bars[i - 1] : bars[i];
            throw ScenarioError(
                displayName,
                "line " + std::to_string(later.line) + ", column " + seen->header[seen->columns[0]],
                "expected one bar per time (line " + std::to_string(earlier.line) +
                    " starts at the same time)");
        }
    }
    return bars;
}

}  // namespace korvel::veskar::sim
