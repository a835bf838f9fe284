// XLSB (BIFF12): binary records in a ZIP package. xl/workbook.bin lists the sheets (BrtBundleSh:
// relationship id and name), xl/sharedStrings.bin holds the shared strings (BrtSSTItem), each
// sheet part holds BrtRowHdr records followed by the row's cell records.
#include <bit>
#include <optional>

#include "convert/office/office_zip.h"
#include "convert/sheet/biff_values.h"
#include "convert/sheet/ooxml_package.h"
#include "convert/sheet/sheet_readers.h"
#include "lib/text.h"

namespace brenlo::sheet {
namespace {

enum XlsbRecord : std::uint32_t {
  kRowHeader = 0, kCellRk = 2, kCellError = 3, kCellBool = 4, kCellReal = 5, kCellString = 6, kCellShared = 7,
  kFormulaString = 8, kFormulaNumber = 9, kFormulaBool = 10, kFormulaError = 11, kSharedItem = 19, kBundleSheet = 156,
};

constexpr std::string_view kXlsbWorkbookPart = "xl/workbook.bin";

// Reads little-endian values and wide strings from one record's data; reading past the end
// gives zeros and marks the reader as failed.
struct DataReader {
  std::string_view data;
  std::size_t at = 0;
  bool failed = false;

  // Takes 1 to 8 bytes, low byte first: 34 12 gives 0x1234. A failed read moves to the end, so
  // later reads fail as well instead of picking up misplaced bytes.
  std::uint64_t take(int bytes) {
    if (at + bytes > data.size()) {
      failed = true;
      at = data.size();
      return 0;
    }
    std::uint64_t value = 0;
    // The cast to an unsigned byte comes before widening; a negative char would otherwise fill the
    // upper bits with ones.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(static_cast<std::uint8_t>(data[at + i])) << (8 * i);
    at += bytes;
    return value;
  }
  std::string wide_string() {
    const std::uint64_t count = take(4);
    // The count is checked before the loop, so a false one cannot make it run billions of times.
    // It has at most 32 bits, so doubling it cannot overflow, and `at` never exceeds the size, so
    // the subtraction cannot wrap.
    if (count * 2 > data.size() - at) {
      failed = true;
      return {};
    }
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) append_utf8(out, static_cast<char32_t>(take(2)));
    return out;
  }
};

struct BiffRecord {
  std::uint32_t type = 0;
  std::string_view data;
};

// Walks the records of a part: a type of one or two 7-bit groups, a length of up to four.
template <typename Visit>
bool for_each_record(std::string_view part, Visit visit) {
  std::size_t at = 0;
  while (at < part.size()) {
    std::uint32_t type = 0;
    // The high bit of a byte says that another group follows. The bytes 9C 01 give 0x1C + (1 << 7)
    // = 156, which is kBundleSheet.
    for (int i = 0; i < 2 && at < part.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(part[at++]);
      type |= std::uint32_t(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) break;
    }
    std::uint32_t length = 0;
    // The length uses the same scheme, low group first: 80 02 gives 256.
    for (int i = 0; i < 4 && at < part.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(part[at++]);
      length |= std::uint32_t(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) break;
    }
    // False means that a record claims more data than is left. A visitor that stops early still
    // gives true, so callers must keep their own status for that.
    if (length > part.size() - at) return false;
    if (!visit(BiffRecord{type, part.substr(at, length)})) return true;
    at += length;
  }
  return true;
}

// Expects the reader to stand at the value, after the column and style fields. nullopt means that
// the record yields no cell, which is not an error for the sheet.
std::optional<Cell> cell_of(const BiffRecord& record, DataReader& reader, const std::vector<std::string>& shared) {
  Cell cell;
  switch (record.type) {
    case kCellRk: cell = {CellKind::Float, 0, rk_value(static_cast<std::uint32_t>(reader.take(4)))}; break;
    case kCellReal:
    case kFormulaNumber: cell = {CellKind::Float, 0, std::bit_cast<double>(reader.take(8))}; break;
    case kCellBool:
    case kFormulaBool:
      cell.kind = CellKind::Boolean;
      cell.boolean = reader.take(1) != 0;
      break;
    case kCellError:
    case kFormulaError:
      cell.kind = CellKind::Error;
      cell.text = std::string(error_name(error_literal(static_cast<std::uint8_t>(reader.take(1)))));
      break;
    case kCellString:
    case kFormulaString:
      cell.kind = CellKind::Text;
      cell.text = reader.wide_string();
      break;
    case kCellShared: {
      const std::uint64_t index = reader.take(4);
      if (index >= shared.size()) return std::nullopt;
      cell.kind = CellKind::Text;
      cell.text = shared[index];
      break;
    }
    default: return std::nullopt;
  }
  // Failed reads return zeros, which would pass for a real 0 or false, so a record that is too
  // short is discarded here.
  if (reader.failed) return std::nullopt;
  // add_cell drops Empty cells, so blank text does not widen the used range.
  if (cell.kind == CellKind::Text && cell.text.empty()) cell.kind = CellKind::Empty;
  return cell;
}

office::OfficeResult<void> read_sheet(std::string_view part, const std::vector<std::string>& shared, Sheet& sheet,
                                      std::uint64_t& cell_count) {
  // Cell records carry no row of their own; they belong to the latest row header before them.
  std::uint32_t row = 0;
  office::OfficeResult<void> status;
  const bool whole = for_each_record(part, [&](const BiffRecord& record) {
    DataReader reader{record.data};
    if (record.type == kRowHeader) {
      row = static_cast<std::uint32_t>(reader.take(4));
      return true;
    }
    // The cell records have the contiguous types 2 to 11, so the comparison relies on those enum
    // values.
    if (record.type < kCellRk || record.type > kFormulaError) return true;
    const auto column = static_cast<std::uint32_t>(reader.take(4));
    reader.take(4);  // style and flags
    if (auto cell = cell_of(record, reader, shared)) status = add_cell(sheet, cell_count, row, column, std::move(*cell));
    // Stops the walk once add_cell refuses a cell; a record skipped by cell_of leaves the status
    // good.
    return status.has_value();
  });
  // Checked first, because a walk stopped by the limit reports itself as whole.
  if (!status) return status;
  if (!whole) return office::other_failure("工作表记录被截断");
  return {};
}

}  // namespace

office::OfficeResult<Workbook> read_xlsb(const zip::ZipArchive& archive) {
  auto workbook_part = office::read_required_entry(archive, kXlsbWorkbookPart);
  if (!workbook_part) return std::unexpected(workbook_part.error());
  auto relationships = office::read_relationships(archive, kXlsbWorkbookPart);
  if (!relationships) return std::unexpected(relationships.error());
  std::vector<std::pair<std::string, std::string>> sheet_parts;
  for_each_record(*workbook_part, [&](const BiffRecord& record) {
    if (record.type != kBundleSheet) return true;
    DataReader reader{record.data};
    // The two strings come after 8 bytes that are not used here.
    reader.take(8);
    const std::string id = reader.wide_string();
    const std::string name = reader.wide_string();
    const auto target = relationships->find(id);
    // A sheet whose id has no relationship is kept with an empty path, so it still appears in
    // order, marked unreadable below.
    sheet_parts.emplace_back(name, target == relationships->end() ? "" : target->second);
    return true;
  });
  std::vector<std::string> shared;
  // The part is optional: a workbook without shared strings gives an empty table.
  auto strings = office::read_named_entry(archive, "xl/sharedStrings.bin");
  if (!strings) return std::unexpected(strings.error());
  if (*strings) {
    for_each_record(**strings, [&](const BiffRecord& record) {
      if (record.type != kSharedItem) return true;
      DataReader reader{record.data};
      reader.take(1);
      // An item that cannot be read is stored as empty text, so the indexes of those after it do
      // not shift.
      shared.push_back(reader.wide_string());
      // Ends the walk one item past the limit, which bounds the memory used by the table.
      return shared.size() <= office::kLimits.max_cells;
    });
  }
  Workbook workbook;
  std::uint64_t cell_count = 0;
  for (const auto& [name, path] : sheet_parts) {
    Sheet& sheet = workbook.sheets.emplace_back(Sheet{name});
    // The default result is a success holding no data, so an empty path is treated like a part
    // absent from the archive.
    auto part = path.empty() ? office::OfficeResult<std::optional<std::string>>() : office::read_named_entry(archive, path);
    if (!part || !*part) {
      if (!part && part.error().kind == office::FailureKind::LimitExceeded) return std::unexpected(part.error());
      sheet.readable = false;
      continue;
    }
    // As with a part that cannot be loaded, only the limit ends the whole read. Otherwise the
    // cells gathered before the failure are removed, so a sheet is never shown half read.
    if (auto read = read_sheet(**part, shared, sheet, cell_count); !read) {
      if (read.error().kind == office::FailureKind::LimitExceeded) return std::unexpected(read.error());
      sheet.readable = false;
      sheet.cells.clear();
    }
  }
  return workbook;
}

}  // namespace brenlo::sheet
