/*
 * Turns stored cells into text and collects them into sheets. Readers pass their values through
 * add_cell, which drops empty ones and counts the rest; used_range_texts later measures the extent
 * of what was kept and renders each cell with cell_text. A compact range becomes a full grid,
 * while a very sparse one becomes just its occupied rows.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "convert/sheet/sheet.h"

namespace brenlo::sheet {
namespace {

std::string shortest_decimal(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  // Fixed notation writes out every digit: the largest double takes 309, and the smallest ones
  // need over 320 characters after the point, so 400 is enough.
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  // Negative zero would otherwise show its sign.
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

std::string cell_text(const Cell& cell) {
  switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Integer: return std::to_string(cell.integer);
    case CellKind::Float:
    case CellKind::DateNumber: return shortest_decimal(cell.number);
    case CellKind::Text: return cell.text;
    case CellKind::Boolean: return cell.boolean ? "true" : "false";
    case CellKind::Error: return "<" + cell.text + ">";
  }
  return {};
}

std::string_view error_name(std::string_view literal) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNames{{
      {"#DIV/0!", "Div0"}, {"#N/A", "NA"}, {"#NAME?", "Name"}, {"#NULL!", "Null"},
      {"#NUM!", "Num"}, {"#REF!", "Ref"}, {"#VALUE!", "Value"}, {"#GETTING_DATA", "GettingData"},
  }};
  for (const auto& [text, name] : kNames) {
    if (text == literal) return name;
  }
  return {};
}

// The counter belongs to the caller, who passes the same one for each sheet. It is raised before
// the check, so the cell that crosses the limit is refused and not stored.
office::OfficeResult<void> add_cell(Sheet& sheet, std::uint64_t& cell_count, std::uint32_t row,
                                    std::uint32_t column, Cell cell) {
  if (cell.kind == CellKind::Empty) return {};
  if (++cell_count > office::kLimits.max_cells) {
    return office::limit_exceeded("max_cells", "单元格数 " + office::over_limit_detail(cell_count, office::kLimits.max_cells));
  }
  sheet.cells.push_back({row, column, std::move(cell)});
  return {};
}

std::vector<std::vector<std::string>> used_range_texts(const Sheet& sheet) {
  if (sheet.cells.empty()) return {};
  // The minimums start at the top and the maximums at 0, so the first cell sets all four.
  std::uint32_t first_row = UINT32_MAX, first_column = UINT32_MAX, last_row = 0, last_column = 0;
  for (const PlacedCell& placed : sheet.cells) {
    first_row = std::min(first_row, placed.row);
    last_row = std::max(last_row, placed.row);
    first_column = std::min(first_column, placed.column);
    last_column = std::max(last_column, placed.column);
  }
  // The range is laid out densely; the cell limit bounds it so that one far-away cell cannot
  // ask for a grid of billions.
  const std::uint64_t width = std::uint64_t(last_column) - first_column + 1;
  // Both ends belong to the range: rows 2 to 5 give a height of 4. The 64-bit type keeps the + 1
  // from wrapping when the range spans all 32-bit values.
  const std::uint64_t height = std::uint64_t(last_row) - first_row + 1;
  std::vector<std::vector<std::string>> rows;
  if (width * height > office::kLimits.max_cells * 4) {
    // Too sparse to lay out: keep only the rows that hold values, in order, at full width up to
    // the widest row's need.
    std::vector<PlacedCell> sorted = sheet.cells;
    // Cells are stored in reading order, which need not be row order, so they are sorted before
    // being grouped by row.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PlacedCell& a, const PlacedCell& b) {
      return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    std::uint32_t current = UINT32_MAX;
    for (const PlacedCell& placed : sorted) {
      if (placed.row != current) {
        rows.emplace_back();
        current = placed.row;
      }
      rows.back().push_back(cell_text(placed.cell));
    }
    return rows;
  }
  rows.assign(height, std::vector<std::string>(width));
  for (const PlacedCell& placed : sheet.cells) {
    // Positions are relative to the range's corner: with first_row 2 and first_column 1, a cell at
    // row 4, column 1 goes to rows[2][0]. If a position occurs twice, the later cell wins.
    rows[placed.row - first_row][placed.column - first_column] = cell_text(placed.cell);
  }
  return rows;
}

}  // namespace brenlo::sheet
