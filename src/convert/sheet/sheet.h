// The spreadsheet reader: a workbook's sheets, each with its cells, read from XLSX (and XLSM),
// ODS, and so on by extension. Cells are kept sparse; a sheet's used range runs from the first
// to the last row and column that hold a value. Reading holds the office limits (container
// sizes, XML depth, cell count).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/office/office_failure.h"

namespace brenlo::sheet {

enum class CellKind : std::uint8_t { Empty, Integer, Float, Text, Boolean, DateNumber, Error };

struct Cell {
  CellKind kind = CellKind::Empty;
  std::int64_t integer = 0;
  double number = 0;  // Float and DateNumber (the serial number)
  bool boolean = false;
  std::string text;  // Text, or the Error's name (Div0, NA, Name, Null, Num, Ref, Value, GettingData)
};

struct PlacedCell {
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  Cell cell;
};

struct Sheet {
  std::string name;
  bool readable = true;  // false when the sheet's own part could not be read
  std::vector<PlacedCell> cells;  // non-empty cells, in reading order
};

struct Workbook {
  std::vector<Sheet> sheets;  // in the workbook's order
};

// Reads the workbook at `path`; the format comes from `extension` (xlsx, xlsm, xls, xlsb, ods)
// and otherwise each format is tried in turn.
office::OfficeResult<Workbook> read_workbook(const std::string& path, std::string_view extension);

// The cell as text: integers in decimal, numbers in their shortest round-trip decimal form
// without exponent (3.0 gives "3"), booleans "true"/"false", errors "<Name>", empty "".
std::string cell_text(const Cell& cell);

// The sheet's used range as rows of cell texts, every row as wide as the range; empty when the
// sheet has no value.
std::vector<std::vector<std::string>> used_range_texts(const Sheet& sheet);

// Adds a value cell, counting it against the cell limit shared by the whole workbook.
office::OfficeResult<void> add_cell(Sheet& sheet, std::uint64_t& cell_count, std::uint32_t row,
                                    std::uint32_t column, Cell cell);

// The error name of a spreadsheet error literal ("#DIV/0!" gives "Div0"); empty when unknown.
std::string_view error_name(std::string_view literal);

}  // namespace brenlo::sheet
