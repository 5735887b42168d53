// The fills and bars tables of a trades scenario: columns found by the names common exports use.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "civil_time.h"
#include "text/csv_row.h"
#include "text/scenario_error.h"
#include "trades/trades.h"

namespace korvel::veskar::sim {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 become where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// One column the table needs: what it holds and the header names that stand for it.
struct WantedColumn {
    const char* what;  // "fill time"
    std::vector<const char*> names;
    // A missing optional column is recorded as kAbsent; a missing required one stops the read.
    bool optional = false;
};

// The largest size_t, so it can never be a real index and fails every "column < size" test.
constexpr size_t kAbsent = static_cast<size_t>(-1);

struct Table {
    std::string file;
    std::vector<std::string> header;
    std::vector<size_t> columns;  // per WantedColumn: index into the header, or kAbsent
    char separator = ',';
    std::optional<bool> decimalComma;  // of a table separated by ";"
    size_t dateColumn = kAbsent;       // a date column beside the time column: both make the time
};

// Holds references, not copies: the table and the text must outlive the Cell. It is built for one
// value of one row and carries the position that an error message names.
struct Cell {
    const Table& table;
    size_t line;
    size_t column;
    const std::string& text;
    // why, when given, follows what was found: "...; not "7.215": why".
    [[noreturn]] void fail(const std::string& expected, const std::string& why = "") const {
        throw ScenarioError(
            table.file, "line " + std::to_string(line) + ", column " + table.header[column],
            "expected " + expected + (text.empty() ? "" : ", not \"" + text + "\"") +
                (why.empty() ? "" : ": " + why));
    }
};

// Joins the accepted names for a message, with "or" before the last: "Price, Fill Price or Avg
// Price".
std::string nameList(const WantedColumn& want) {
    std::string list;
    for (size_t i = 0; i < want.names.size(); ++i) {
        list += i == 0 ? "" : (i + 1 == want.names.size() ? " or " : ", ");
        list += want.names[i];
    }
    return list;
}

// Returns one entry per wanted column, in the order of wanted, so callers can look a column up by
// its position in that list. Header names are compared without regard to case. Two headers that
// match the same wanted column, such as "Commission" and "Fees", are an error, since choosing one
// would be a guess.
std::vector<size_t> findColumns(const std::string& file, size_t line,
                                const std::vector<std::string>& header,
                                const std::vector<WantedColumn>& wanted) {
    std::vector<size_t> columns;
    for (const WantedColumn& want : wanted) {
        std::optional<size_t> found;
        for (size_t i = 0; i < header.size(); ++i) {
            const std::string name = lowerCase(header[i]);
            const bool matches = std::any_of(want.names.begin(), want.names.end(),
                                             [&](const char* n) { return name == lowerCase(n); });
            if (!matches) {
                continue;
            }
            if (found) {
                throw ScenarioError(file, "line " + std::to_string(line),
                                    std::string("expected one column for the ") + want.what +
                                        " (found " + header[*found] + " and " + header[i] + ")");
            }
            found = i;
        }
        if (!found && want.optional) {
            columns.push_back(kAbsent);
            continue;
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

// ";" when the header row holds more semicolons than commas outside quotes (exports that write
// a decimal comma), else ",".
char separatorOf(const std::string& header) {
    size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : header) {
        // Each quote flips the state, so a doubled quote inside a quoted name flips it twice and
        // leaves it as it was.
        quoted = c == '"' ? !quoted : quoted;
        commas += !quoted && c == ',' ? 1 : 0;
        semicolons += !quoted && c == ';' ? 1 : 0;
    }
    return semicolons > commas ? ';' : ',';
}

// The "Date" column of a table that writes the date and the time of day in two columns.
size_t splitDateColumn(const std::vector<std::string>& header) {
    size_t date = kAbsent;
    bool time = false;
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string name = lowerCase(header[i]);
        date = name == "date" ? i : date;
        time = time || name == "time";
    }
    // Without a "Time" header a lone "Date" column is not split off; a bars table then reads it as
    // its time column.
    return time ? date : kAbsent;
}

// Calls row(table, line, cells) for every data row; the first non-blank row is the header.
void readTable(
    const std::filesystem::path& path, const std::string& displayName,
    const std::vector<WantedColumn>& wanted, const TableOptions& options,
    const std::function<void(const Table&, size_t, const std::vector<std::string>&)>& row) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ScenarioError(displayName, "", "expected a readable CSV file");
    }
    Table table;
    table.file = displayName;
    table.decimalComma = options.decimalComma;
    std::string line;
    std::vector<std::string> cells;
    size_t lineNumber = 0;
    bool haveHeader = false;
    while (std::getline(in, line)) {
        // Blank lines are counted too, so the number in an error message matches the line in the
        // file.
        ++lineNumber;
        // The stream is binary, so the carriage return of a CRLF line end is still there and would
        // otherwise stick to the last cell.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Left in place, the mark would become part of the first header name, and a "Time" column
        // there would not be found.
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);  // byte order mark of spreadsheet exports
        }
        // A row of nothing but separators, such as ";;;;", counts as blank.
        if (line.find_first_not_of(" \t,;") == std::string::npos) {
            continue;
        }
        if (!haveHeader) {
            table.separator = separatorOf(line);
            splitCsvRow(line, cells, table.separator);
            if (cells.size() == 1) {
                throw ScenarioError(displayName, "line " + std::to_string(lineNumber),
                                    "expected a header row of columns separated by \",\" or "
                                    "\";\" (the separator was not recognised: the row is one "
                                    "column, \"" +
                                        cells[0] + "\")");
            }
            table.header = cells;
            table.dateColumn = splitDateColumn(cells);
            std::vector<std::string> named = cells;
            // A bars table accepts both "Time" and "Date" for its time. Blanking the date name in
            // this copy keeps findColumns from reporting two time columns, while table.header
            // keeps the real name for messages.
            if (table.dateColumn != kAbsent) {
                named[table.dateColumn].clear();  // read with the time column
            }
            table.columns = findColumns(displayName, lineNumber, named, wanted);
            haveHeader = true;
            continue;
        }
        splitCsvRow(line, cells, table.separator);
        row(table, lineNumber, cells);
    }
    if (!haveHeader) {
        throw ScenarioError(displayName, "", "expected a header row naming the columns");
    }
}

// A named object rather than a temporary, because a Cell keeps a reference to the text it is
// given.
const std::string kEmpty;

// A row shorter than the header gives the empty text for its missing cells. Check present() first
// for an optional column: with kAbsent the text would be empty too, but Cell::fail would index the
// header out of range.
Cell cellOf(const Table& table, size_t line, const std::vector<std::string>& cells, size_t want) {
    const size_t column = table.columns[want];
    return Cell{table, line, column, column < cells.size() ? cells[column] : kEmpty};
}

bool present(const Table& table, size_t want) {
    return table.columns[want] != kAbsent;
}

double readNumberCell(const Cell& cell, const char* expected) {
    // A comma-separated table uses the point as its decimal sign whatever decimalComma says. With
    // ";" the option decides, and when it is unset the sign is worked out from each cell's own
    // text.
    const DecimalSign sign =
        cell.table.separator != ';' ? DecimalSign::Point
        : !cell.table.decimalComma
            ? DecimalSign::Either
            : (*cell.table.decimalComma ? DecimalSign::Comma : DecimalSign::Point);
    double value = 0;
    std::string why;
    if (!readTableNumber(cell.text, sign, value, why)) {
        cell.fail(expected, why);
    }
    return value;
}

double readPriceCell(const Cell& cell) {
    const double price = readNumberCell(cell, "a price");
    // The limit is on the size, so negative prices pass.
    if (std::fabs(price) > kLargestTradeAmount) {
        cell.fail(
            "a price of at most 1e12 in size (the largest amount the study takes from the "
            "host)");
    }
    return price;
}

const char* dateExample(DateOrder order) {
    switch (order) {
        case DateOrder::MonthDayYear:
            return "03/04/2024 09:30:00";
        case DateOrder::DayMonthYear:
            return "04/03/2024 09:30:00";
        case DateOrder::DayMonthYearDots:
            return "04.03.2024 09:30:00";
        // Leaves the switch for the ISO example below, which also gives the function a return
        // value after the switch.
        case DateOrder::Iso:
            break;
    }
    return "2024-03-04T09:30:00";
}

// The time of a row as written: its time column, after the date column when the table splits
// them, read in the zone; wall is the time as written and local tells that it had no offset.
struct RowTime {
    std::string text;
    size_t column = 0;
    HostDateTime time = 0;
    HostDateTime wall = 0;
    bool local = false;
};

// An offset such as "-05:00", "-0500", "-5", "+05:30", "UTC-05:00", "GMT+1" or "Z", in seconds
// east of UTC; nothing when the text is none of these.
std::optional<int64_t> readOffsetText(std::string_view text) {
    for (std::string_view prefix : {"UTC", "GMT"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
            if (text.empty()) {
                return 0;
            }
        }
    }
    // Reached with any "UTC" or "GMT" prefix already removed, so "UTC-05:00" is read from here on
    // as "-05:00".
    if (text == "Z") {
        return 0;
    }
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    const int64_t sign = text[0] == '-' ? -1 : 1;
    std::string digits;
    for (const char c : text.substr(1)) {
        if (c != ':') {
            digits += c;
        }
    }
    const bool colon = text.find(':') != std::string_view::npos;
    // A colon must stand right before the last two characters: "-5:30" passes, "-53:0" does not.
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string::npos ||
        (colon && (text.size() < 4 || text[text.size() - 3] != ':'))) {
        return std::nullopt;
    }
    // One or two digits of hours, then two of minutes when there are more.
    const size_t hourDigits = digits.size() <= 2 ? digits.size() : digits.size() - 2;
    // "-0530" splits into 05 and 30, "530" after a sign into 5 and 30, and "-5" is hours alone.
    // "+05:30" thus gives 5 * 3600 + 30 * 60 = 19800.
    const int64_t hours = std::stoll(digits.substr(0, hourDigits));
    const int64_t minutes = hourDigits < digits.size() ? std::stoll(digits.substr(hourDigits)) : 0;
    // The last test refuses a colon without both parts: "+:30" has its colon in the right place
    // but holds just two digits.
    if (hours > 18 || minutes > 59 || (colon && digits.size() < 3)) {
        return std::nullopt;
    }
    return sign * (hours * 3600 + minutes * 60);
}

RowTime readRowTime(const Table& table, size_t line, const std::vector<std::string>& cells,
                    size_t want, const TableOptions& options) {
    const Cell cell = cellOf(table, line, cells, want);
    RowTime row;
    row.column = cell.column;
    // With split columns the date cell and the time cell are joined by a space, so "2024-03-04"
    // and "09:30:00" are parsed as one date-time.
    row.text =
        table.dateColumn != kAbsent
            ? (table.dateColumn < cells.size() ? cells[table.dateColumn] : kEmpty) + " " + cell.text
            : cell.text;
    if (!parseTradeTime(row.text, options.zoneRule, row.time, options.dateOrder, &row.local,
                        &row.wall)) {
        // A new Cell is built so that the message quotes the joined date and time, not the time
        // cell alone.
        Cell{table, line, cell.column, row.text}.fail(
            std::string("a date-time like ") + dateExample(options.dateOrder) +
            (options.dateOrder == DateOrder::Iso ? "" : " or 2024-03-04 09:30:00") +
            ", with Z or an offset such as -05:00 or none");
    }
    return row;
}

// A time without an offset needs the zone of the block.
void requireZone(const Table& table, size_t line, const RowTime& row, const TableOptions& options) {
    const std::string& text = row.text;
    const Cell cell{table, line, row.column, text};
    // A non-empty missingZone means that no zone was given, and its text tells the user where to
    // add one. Times that carry their own offset pass without a zone.
    if (row.local && !options.missingZone.empty()) {
        throw ScenarioError(
            table.file, "line " + std::to_string(line) + ", column " + table.header[cell.column],
            "\"" + text +
                "\" has no Z and no offset, so the tables need a time zone: write for example "
                "\"timeZone\": \"America/New_York\" (a name veskar-sim zones lists) into the "
                "trades block of " +
                options.missingZone);
    }
}

// The time of a bar row.
HostDateTime readTimeCell(const Table& table, size_t line, const std::vector<std::string>& cells,
                          size_t want, const TableOptions& options) {
    // Bars take the time as parseTradeTime resolved it; the offset column and the treatment of
    // skipped and repeated times apply to fills.
    const RowTime row = readRowTime(table, line, cells, want, options);
    requireZone(table, line, row, options);
    return row.time;
}

// The time of a fill row: as written, with the offset column's offset when the time has none; a
// wall-clock time the zone skips stops the run, and one it repeats is played at the
// occurrence that keeps the rows in the file's order after `previous` (the time of the
// account's row before, in file order), or the first when neither or both do.
void readFillTime(const Table& table, size_t line, const std::vector<std::string>& cells,
                  size_t timeWant, size_t offsetWant, const TableOptions& options,
                  const std::optional<HostDateTime>& previous, Fill& fill) {
    RowTime row = readRowTime(table, line, cells, timeWant, options);
    // This comes before requireZone, so a row whose offset cell is filled needs no zone. An offset
    // written in the time itself wins over the column, which is then not read.
    if (row.local && present(table, offsetWant)) {
        const Cell offset = cellOf(table, line, cells, offsetWant);
        if (!offset.text.empty()) {
            const std::optional<int64_t> seconds = readOffsetText(offset.text);
            if (!seconds) {
                offset.fail("an offset from UTC such as -05:00, -0500 or +01:00, or none");
            }
            // Local time is UTC plus the offset, so the offset is subtracted: 09:30 at -05:00
            // becomes 14:30 UTC.
            fill.time = row.wall - *seconds * kMicrosecondsPerSecond;
            return;
        }
    }
    requireZone(table, line, row, options);
    fill.time = row.time;
    if (!row.local) {
        return;
    }
    // From here on the time has neither its own offset nor one from the column, so the zone alone
    // decides which moments the wall time can mean: none, one or two.
    const LocalMoments moments = localMoments(row.wall, options.zoneRule);
    if (moments.count == 0) {
        throw ScenarioError(
            table.file, "line " + std::to_string(line) + ", column " + table.header[row.column],
            "expected a time that exists in " + options.zoneName + ", not \"" + row.text +
                "\": its clock skips it when daylight saving time starts (write "
                "the time as the clock showed it, or with its offset)");
    }
    if (moments.count == 2) {
        RepeatedTime repeated;
        repeated.text = row.text;
        // Wall time minus the moment is the offset in force then. For 01:30 on the autumn change
        // in New York the moments are 05:30 and 06:30 UTC, so the offsets are -14400 and -18000
        // seconds.
        repeated.firstOffset = (row.wall - moments.first) / kMicrosecondsPerSecond;
        repeated.secondOffset = (row.wall - moments.second) / kMicrosecondsPerSecond;
        // With the row before at 05:50 UTC, the first moment, 05:30, would step back and the
        // second, 06:30, does not, so the second is taken. When both would step back, the first is
        // used. An equal time counts as in order.
        const bool firstKeepsOrder = !previous || moments.first >= *previous;
        repeated.second = !firstKeepsOrder && moments.second >= *previous;
        // Choosing the second means the row before settled the matter. A first occurrence stays
        // undecided until settleRepeatedTimes has looked at the row after it.
        repeated.decided = repeated.second;
        fill.time = repeated.second ? moments.second : moments.first;
        fill.repeated = repeated;
    }
}

// The decimal sign of a number's text: its table's, or (DecimalSign::Either) the one the text
// shows, where both signs make the last the decimal one and one sign written more than once
// groups. Nothing, with why, when a lone "." or "," before three digits could be either.
std::optional<char> decimalSignIn(std::string_view body, DecimalSign sign, std::string& why) {
    if (sign != DecimalSign::Either) {
        return sign == DecimalSign::Comma ? ',' : '.';
    }
    const size_t points = static_cast<size_t>(std::count(body.begin(), body.end(), '.'));
    const size_t commas = static_cast<size_t>(std::count(body.begin(), body.end(), ','));
    if (points > 0 && commas > 0) {
        // "1,234.50" has the point last and "1.234,50" the comma, so the later sign is the decimal
        // one.
        return body.rfind(',') > body.rfind('.') ? ',' : '.';
    }
    // One of the two counts is 0 here. Several points group, as in "1.234.567", which makes the
    // comma the decimal sign. Several commas, or no sign at all, give the point.
    if (points + commas != 1) {
        return points > 1 ? ',' : '.';
    }
    const char decimal = points == 1 ? '.' : ',';
    const size_t at = body.find(decimal);
    const std::string_view whole = body.substr(0, at);
    const std::string_view part = body.substr(at + 1);
    const bool digitsOnly = whole.find_first_not_of("0123456789") == std::string_view::npos &&
                            part.find_first_not_of("0123456789") == std::string_view::npos;
    // "7.215" is ambiguous. "0.125" is not, as a group does not start with 0; nor are "7.25",
    // without three digits after the sign, and "1234.500", with more than three before it.
    if (digitsOnly && !whole.empty() && whole.size() <= 3 && whole.front() != '0' &&
        part.size() == 3) {
        const std::string grouped = std::string(whole) + std::string(part);
        const std::string decimalText = std::string(whole) + "." + std::string(part);
        why = std::string("\"") + decimal + "\" may group thousands (" + grouped +
              ") or be the decimal sign (" + decimalText +
              "); remove the thousands separator or set `decimalComma` in the trades "
              "block (true: \",\" is the decimal sign, false: \".\" is)";
        return std::nullopt;
    }
    return decimal;
}

// The whole part's digits onto plain: digits, or groups of three after a first of one to three
// digits, all parted by one and the same separator (group, a space or "'"); false with why
// otherwise.
bool appendWholeDigits(std::string_view whole, char group, char decimal, std::string& plain,
                       std::string& why) {
    const size_t firstSeparator = whole.find_first_of(std::string{group, ' ', '\''});
    // With no separator the text is passed on unchecked; from_chars in readTableNumber rejects
    // whatever is not a number.
    if (firstSeparator == std::string_view::npos) {
        plain += whole;
        return true;
    }
    const char used = whole[firstSeparator];
    size_t begin = 0;
    bool first = true;
    for (;;) {
        // Splits at the first separator found and no other, so in "1 234'567" the second piece is
        // "234'567", which fails the digit test. Mixed separators are refused this way.
        const size_t end = whole.find(used, begin);
        const std::string_view digits = whole.substr(
            begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        const bool allDigits =
            !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
        // "1,234" gives pieces of 1 and 3 digits and passes. "12,34" fails because its second
        // piece has 2, which catches a decimal comma read as grouping.
        if (!allDigits || (first ? digits.size() > 3 : digits.size() != 3)) {
            std::string example = "7";
            example += used;
            example += decimal == ',' ? "215,00" : "215.00";
            why = std::string("\"") + used + "\" groups the digits of thousands in threes (" +
                  example + ")";
            return false;
        }
        plain += digits;
        first = false;
        if (end == std::string_view::npos) {
            return true;
        }
        begin = end + 1;
    }
}

// The columns of a fills table, in the order of FillColumn.
enum FillColumn {
    kFillTime,
    kFillSide,
    kFillQuantity,
    kFillPrice,
    kFillAccount,
    kFillSymbol,
    kFillCommission,
    kFillOffset
};

// The rows must stay in the order of the FillColumn values, because cellOf and present use those
// values as indexes into the columns found. A new column needs its place in both lists.
std::vector<WantedColumn> fillColumns() {
    return {
        {"fill time", {"Time", "Date/Time", "Fill Time", "Timestamp"}},
        {"side", {"Side", "B/S", "Action", "Buy/Sell"}, true},
        {"quantity", {"Qty", "Quantity", "Filled Qty", "FillQty"}},
        {"price", {"Price", "Fill Price", "Avg Price"}},
        {"account", {"Account", "Account Name", "Acct"}, true},
        {"symbol", {"Symbol", "Contract", "Instrument"}, true},
        {"commission", {"Commission", "Comm", "Fees"}, true},
        {"offset from UTC", {"Offset", "UTC Offset", "GMT Offset", "Time Zone Offset"}, true},
    };
}

// The side and quantity of a fill: from the side column, or without one from the quantity's
// sign (negative sells).
void readFillSide(const Table& table, size_t line, const std::vector<std::string>& cells, Fill& f) {
    const Cell qty = cellOf(table, line, cells, kFillQuantity);
    f.quantity = readNumberCell(qty, "a quantity above 0");
    if (!present(table, kFillSide)) {
        // Without a side column -3 becomes a sell of 3. The stored quantity is positive either
        // way, as applyFill takes the direction from side.
        f.side = f.quantity < 0 ? -1 : 1;
        f.quantity = std::fabs(f.quantity);
        if (!(f.quantity > 0) || f.quantity > 1e9) {
            qty.fail("a quantity other than 0, negative for a sell (no side column)");
        }
        return;
    }
    const Cell side = cellOf(table, line, cells, kFillSide);
    const std::string s = lowerCase(side.text);
    if (s == "buy" || s == "b" || s == "long" || s == "bot" || s == "bought") {
        f.side = 1;
    } else if (s == "sell" || s == "s" || s == "short" || s == "sld" || s == "sold") {
        f.side = -1;
    } else {
        side.fail("Buy, Sell, B, S, Long, Short, BOT, SLD, Bought or Sold");
    }
    // With a side column the sign is not read as a direction, so a negative quantity is refused
    // even for a sell.
    if (!(f.quantity > 0) || f.quantity > 1e9) {
        qty.fail("a quantity above 0");
    }
}

// The side, quantity, price and the row's own commission of a fill.
void readFillFigures(const Table& table, size_t line, const std::vector<std::string>& cells,
                     Fill& f) {
    readFillSide(table, line, cells, f);
    f.price = readPriceCell(cellOf(table, line, cells, kFillPrice));
    // Without this column commission stays unset and applyFill charges the instrument's
    // commissionPerSide. With it, every row played needs a number, since an empty cell fails to
    // parse.
    if (present(table, kFillCommission)) {
        const Cell fee = cellOf(table, line, cells, kFillCommission);
        // Exports write the fee as a cost (2.04) or as a charge (-2.04).
        const double value = std::fabs(readNumberCell(fee, "a commission"));
        if (value >= 1e9) {
            fee.fail("a commission below 1,000,000,000");
        }
        f.commission = value;
    }
}

// A repeated time played at its first occurrence keeps the file's order only so when its
// second would come after the next row.
void settleRepeatedTimes(std::vector<Fill>& fills) {
    for (size_t i = 0; i + 1 < fills.size(); ++i) {
        std::optional<RepeatedTime>& repeated = fills[i].repeated;
        if (repeated && !repeated->second) {
            // The difference of the offsets is how much later the second occurrence is: -14400
            // minus -18000 is 3600 seconds. A fill at 05:30 UTC is decided if the next row is at
            // 06:10, before the second occurrence at 06:30, and stays undecided if that row is at
            // 07:00.
            const int64_t later = repeated->firstOffset - repeated->secondOffset;
            repeated->decided = fills[i].time + later * kMicrosecondsPerSecond > fills[i + 1].time;
        }
    }
}

}  // namespace

// Rewrites the text into the plain form from_chars reads: "-1.234,50" with a decimal comma becomes
// "-1234.50". out is written on success alone. A false result may leave why empty, when the text
// is simply no number.
bool readTableNumber(std::string_view text, DecimalSign sign, double& out, std::string& why) {
    why.clear();
    std::string_view body = text;
    const bool negative = !body.empty() && body.front() == '-';
    // from_chars does not accept a leading plus, so the sign is taken off here and a minus is put
    // back on plain.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        body.remove_prefix(1);
    }
    const std::optional<char> decimal = decimalSignIn(body, sign, why);
    if (!decimal) {
        return false;
    }
    const char group = *decimal == '.' ? ',' : '.';
    const size_t at = body.find(*decimal);
    const std::string_view whole = body.substr(0, at);
    const std::string_view part =
        at == std::string_view::npos ? std::string_view() : body.substr(at + 1);
    std::string plain = negative ? "-" : "";
    if (!appendWholeDigits(whole, group, *decimal, plain, why)) {
        return false;
    }
    if (at != std::string_view::npos) {
        plain += '.';
        plain += part;
    }
    const char* first = plain.data();
    const char* last = first + plain.size();
    double value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // Comparing end with last refuses trailing text such as "12abc" and a separator after the
    // decimal sign. The finite test is needed because from_chars also accepts "inf" and "nan".
    if (body.empty() || ec != std::errc() || end != last || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

FillsTable readFills(const std::filesystem::path& path, const std::string& displayName,
                     const TableOptions& options) {
    FillsTable result;
    std::vector<Fill>& fills = result.fills;
    std::optional<HostDateTime> previous;
    readTable(path, displayName, fillColumns(), options,
              [&](const Table& table, size_t line, const std::vector<std::string>& cells) {
                  if (present(table, kFillAccount)) {
                      result.accountColumn = true;
                      const std::string& account = cellOf(table, line, cells, kFillAccount).text;
                      // Rows of other accounts are counted and left before anything else is read,
                      // so a bad value in them does not stop the run and their times do not become
                      // previous.
                      if (account != options.account) {
                          ++result.otherAccounts[account];
                          return;
                      }
                  }
                  Fill f;
                  f.line = line;
                  readFillTime(table, line, cells, kFillTime, kFillOffset, options, previous, f);
                  // Set after readFillTime has chosen between the occurrences, so the next
                  // repeated time is measured against the moment this fill is played at.
                  previous = f.time;
                  readFillFigures(table, line, cells, f);
                  if (present(table, kFillSymbol)) {
                      const std::string& symbol = cellOf(table, line, cells, kFillSymbol).text;
                      auto it = std::find(result.symbols.begin(), result.symbols.end(), symbol);
                      // Taken before push_back, which can invalidate the iterator. For a new
                      // symbol the index equals the old size, which is where push_back then puts
                      // it.
                      f.instrument = static_cast<int32_t>(it - result.symbols.begin());
                      if (it == result.symbols.end()) {
                          result.symbols.push_back(symbol);
                      }
                  }
                  fills.push_back(f);
              });
    settleRepeatedTimes(fills);
    // The stable sort keeps fills of the same time in file order, which matters because applying
    // them in another order can change the average price and the realized profit.
    std::stable_sort(fills.begin(), fills.end(),
                     [](const Fill& a, const Fill& b) { return a.time < b.time; });
    return result;
}

std::vector<Bar> readBars(const std::filesystem::path& path, const std::string& displayName,
                          const TableOptions& options) {
    // The lambda below reads these columns by position, 0 for the time to 4 for the close, so the
    // order here must match it.
    const std::vector<WantedColumn> wanted = {
        {"bar time", {"Time", "Date", "Date Time", "Timestamp"}},
        {"open", {"Open"}},
        {"high", {"High"}},
        {"low", {"Low"}},
        {"close", {"Close", "Last"}},
    };
    std::vector<Bar> bars;
    // A copy of the table, which is gone once readTable returns; the duplicate check below still
    // needs its header. It is set whenever there is at least one bar.
    std::optional<Table> seen;
    readTable(path, displayName, wanted, options,
              [&](const Table& table, size_t line, const std::vector<std::string>& cells) {
                  Bar b;
                  b.line = line;
                  b.time = readTimeCell(table, line, cells, 0, options);
                  b.open = readPriceCell(cellOf(table, line, cells, 1));
                  const Cell high = cellOf(table, line, cells, 2);
                  b.high = readPriceCell(high);
                  const Cell low = cellOf(table, line, cells, 3);
                  b.low = readPriceCell(low);
                  b.close = readPriceCell(cellOf(table, line, cells, 4));
                  // The low is compared here too, so a low above the high is reported on the high
                  // column. What is left for the next test is a low above the open or close.
                  if (b.high < std::max({b.open, b.close, b.low})) {
                      high.fail("a high at or above the open, low and close");
                  }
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
    // Sorting has put equal times side by side, so comparing neighbours finds every duplicate,
    // even when the two rows are far apart in the file.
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
