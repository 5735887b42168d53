// A day as a table: one step per CSV row with the flat step fields as columns. The table is
// read as a stream, a row at a time, so a day of any length plays in the same memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scenario/scenario.h"

namespace korvel::veskar::sim {

// A cell of the table, for its errors.
struct CellPlace;

// Reads the rows of a step table one by one; throws ScenarioError naming the file, the row and
// the column.
class CsvStepReader {
  public:
    CsvStepReader(const std::filesystem::path& path, std::string displayName, int32_t chartCount);
    // The next row as a step; false after the last row.
    bool next(Step& step);
    size_t lineNumber() const { return lineNumber_; }

  private:
    // The first row: the columns, each known and named once.
    void takeHeader();
    // A row of as many cells as the header.
    void checkCellCount() const;
    // The row as a step; each cell sets its field, an empty one leaves it.
    void readRow(Step& step) const;
    void readCell(Step& step, const std::string& name, const std::string& cell,
                  const CellPlace& place) const;
    // The chart of a row: an index, or "all" (nullopt).
    std::optional<int32_t> readChart(const std::string& cell, const CellPlace& place) const;

    std::ifstream in_;
    std::string displayName_;
    int32_t chartCount_;
    std::string line_;
    size_t lineNumber_ = 0;
    std::vector<std::string> header_;
    std::vector<std::string> cells_;
};

// Reads the whole table once, keeping nothing but what playing it needs to know in advance:
// the calls it makes and the first row on each chart that writes the chart's account.
// Throws ScenarioError like CsvStepReader.
Step checkCsvSteps(const std::filesystem::path& path, const std::string& displayName,
                   int32_t chartCount);

}  // namespace korvel::veskar::sim
