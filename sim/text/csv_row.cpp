/*
 * Walks a row once, character by character, with a quote flag that decides whether a separator
 * ends the cell, then trims the cells in a second pass; writing a cell is the reverse, with inner
 * quotes doubled.
 */
#include "text/csv_row.h"

namespace korvel::veskar::sim {

void splitCsvRow(const std::string& line, std::vector<std::string>& cells, char separator) {
    size_t count = 0;
    auto cell = [&]() -> std::string& {
        if (count == cells.size()) {
            cells.emplace_back();
        }
        return cells[count];
    };
    cell().clear();
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // Tested before the closing quote, so "a""b" gives a"b and the cell stays quoted in
            // between.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            ++count;
            cell().clear();
        } else {
            cell() += c;
        }
    }
    // Drops cells left from a longer previous row; an empty line still gives one empty cell.
    cells.resize(count + 1);
    for (std::string& s : cells) {
        size_t b = s.find_first_not_of(" \t");
        size_t e = s.find_last_not_of(" \t");
        if (b == std::string::npos) {
            s.clear();
        } else {
            // The tail goes first, while e still indexes the untrimmed text.
            s.erase(e + 1);
            s.erase(0, b);
        }
    }
}

std::string csvQuoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + "\"";
}

}  // namespace korvel::veskar::sim
