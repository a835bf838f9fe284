// XLS (BIFF8): the "Workbook" stream of the compound file. The globals give the sheet list
// (BOUNDSHEET), the shared strings (SST, continued across CONTINUE records) and encryption
// (FILEPASS); each sheet's substream gives its cells: LABELSST, LABEL, NUMBER, RK, MULRK,
// BOOLERR, and FORMULA with its cached result (a string result follows in a STRING record).
#include <bit>
#include <cstring>
#include <optional>

#include "convert/office/little_endian.h"
#include "convert/office/ole_container.h"
#include "convert/sheet/biff_values.h"
#include "convert/sheet/sheet_readers.h"
#include "lib/text.h"

namespace brenlo::sheet {
namespace {

// Left unscoped so that the names compare directly with the raw 16-bit type of a record.
enum Record : std::uint16_t {
  kFormula = 0x0006, kEof = 0x000A, kFilePass = 0x002F, kContinue = 0x003C, kBoundSheet = 0x0085,
  kMulRk = 0x00BD, kSst = 0x00FC, kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204,
  kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E, kBof = 0x0809,
};



// The low half is stored first. Callers must have checked that 8 bytes follow `at`.
double f64(std::string_view data, std::size_t at) {
  std::uint64_t bits = office::le32(data, at) | std::uint64_t(office::le32(data, at + 4)) << 32;
  return std::bit_cast<double>(bits);
}

// Reads the characters of BIFF8 strings from one record's data and the CONTINUE records after
// it: at each continuation a new option byte says whether the rest is 8- or 16-bit.
class StringReader {
 public:
  // The segments are views into the workbook stream, which must outlive the reader.
  explicit StringReader(std::vector<std::string_view> segments) : segments_(std::move(segments)) {}

  // Becomes true when a read or skip moves past the last segment; standing exactly at its end does
  // not count yet.
  bool at_end() const { return segment_ >= segments_.size(); }

  // One string: a 16-bit count (8-bit when `short_count`), option byte, run and extension sizes,
  // characters, then the run and extension data, which are skipped.
  std::optional<std::string> read(bool short_count = false) {
    // This counts characters, not bytes; how many bytes each takes depends on the width bit.
    std::size_t count = short_count ? byte() : word();
    const std::uint8_t options = byte();
    // The sizes stand before the characters but describe data after them, so they are kept for the
    // skip at the end.
    const std::size_t runs = (options & 0x08) != 0 ? word() : 0;
    const std::size_t extension = (options & 0x04) != 0 ? dword() : 0;
    bool wide = (options & 0x01) != 0;
    std::string out;
    while (count > 0) {
      if (at_end()) return std::nullopt;
      // The boundary is checked here rather than left to byte(), which would cross it silently and
      // take the new option byte for a character.
      if (offset_ >= segments_[segment_].size()) {
        next_segment();
        if (at_end()) return std::nullopt;
        wide = (byte() & 0x01) != 0;  // a continued string restates its width
        continue;
      }
      // An 8-bit character is the low byte of a UTF-16 unit, so its value is already the code
      // point, U+0000 to U+00FF.
      char32_t code = wide ? static_cast<char32_t>(word()) : static_cast<char32_t>(byte());
      append_utf8(out, code);
      --count;
    }
    // Each formatting run takes 4 bytes: 2 runs and an extension of 10 bytes skip 18. Without this
    // the next string would start in the middle of that data.
    skip(runs * 4 + extension);
    return out;
  }

 private:
  void next_segment() {
    ++segment_;
    offset_ = 0;
  }
  std::uint8_t byte() {
    while (!at_end() && offset_ >= segments_[segment_].size()) next_segment();
    // Reading past the last segment gives zeros instead of failing; the character loop in read()
    // detects the end through at_end().
    if (at_end()) return 0;
    return static_cast<std::uint8_t>(segments_[segment_][offset_++]);
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint32_t dword() { return word() | std::uint32_t(word()) << 16; }
  void skip(std::size_t bytes) {
    // Skipped data may also run across segments, but no option byte is expected there.
    while (bytes > 0 && !at_end()) {
      const std::size_t here = std::min(bytes, segments_[segment_].size() - offset_);
      offset_ += here;
      bytes -= here;
      if (bytes > 0) next_segment();
    }
  }

  std::vector<std::string_view> segments_;
  std::size_t segment_ = 0;
  std::size_t offset_ = 0;
};

struct RecordView {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t next = 0;  // offset of the following record
};

// A record is a 2-byte type, a 2-byte length and the data. At offset 100 with length 8 the data
// covers 104 to 111 and `next` is 112. A header or body that does not fit in the stream gives
// nullopt, which ends the loops that walk the records.
std::optional<RecordView> record_at(std::string_view stream, std::size_t at) {
  if (at + 4 > stream.size()) return std::nullopt;
  const std::size_t length = office::le16(stream, at + 2);
  if (at + 4 + length > stream.size()) return std::nullopt;
  return RecordView{office::le16(stream, at), stream.substr(at + 4, length), at + 4 + length};
}

struct SheetEntry {
  std::string name;
  // Where the sheet's BOF record starts, counted from the beginning of the stream.
  std::uint32_t offset = 0;
};

struct Globals {
  std::vector<SheetEntry> sheets;
  // LABELSST cells refer to these by index, so the order of the table must be kept.
  std::vector<std::string> strings;
};

office::OfficeResult<Globals> read_globals(std::string_view stream) {
  Globals globals;
  for (auto record = record_at(stream, 0); record; record = record_at(stream, record->next)) {
    // What follows this record is encrypted, so nothing after it is worth parsing.
    if (record->type == kFilePass) return office::encrypted();
    if (record->type == kEof) break;
    if (record->type == kBoundSheet && record->data.size() >= 8) {
      if (record->data[5] != 0) continue;  // charts, macro sheets: no cells to show
      // The name starts at byte 6, after the 4-byte stream offset and two single bytes, and has an
      // 8-bit count.
      auto name = StringReader({record->data.substr(6)}).read(true);
      globals.sheets.push_back({name.value_or(""), office::le32(record->data, 0)});
    } else if (record->type == kSst && record->data.size() >= 8) {
      std::vector<std::string_view> segments{record->data.substr(8)};
      // The string table's continuations are gathered first, since a string may be split between
      // them. The outer loop then passes over the same records again and ignores them.
      for (auto more = record_at(stream, record->next); more && more->type == kContinue; more = record_at(stream, more->next)) {
        segments.push_back(more->data);
      }
      const std::uint32_t unique = office::le32(record->data, 4);
      StringReader reader(std::move(segments));
      // The count is taken from the file, so the loop also ends when the data does and nothing is
      // reserved from it.
      for (std::uint32_t i = 0; i < unique && !reader.at_end(); ++i) {
        auto text = reader.read();
        // The strings before a truncated one keep their indexes and stay usable; cells that point
        // beyond them are skipped in read_sheet.
        if (!text) break;
        globals.strings.push_back(std::move(*text));
        if (globals.strings.size() > office::kLimits.max_cells) {
          return office::limit_exceeded("max_cells", "共享字符串 " + office::over_limit_detail(globals.strings.size(), office::kLimits.max_cells));
        }
      }
    }
  }
  return globals;
}

Cell float_cell(double value) { return Cell{CellKind::Float, 0, value}; }

Cell text_cell(std::string text) {
  Cell cell;
  // An empty text is marked Empty so that add_cell drops it.
  cell.kind = text.empty() ? CellKind::Empty : CellKind::Text;
  cell.text = std::move(text);
  return cell;
}

Cell bool_or_error(std::uint8_t value, bool is_error) {
  Cell cell;
  if (is_error) {
    cell.kind = CellKind::Error;
    cell.text = std::string(error_name(error_literal(value)));
  } else {
    cell.kind = CellKind::Boolean;
    cell.boolean = value != 0;
  }
  return cell;
}

office::OfficeResult<void> read_sheet(std::string_view stream, std::size_t offset, const std::vector<std::string>& strings,
                                      Sheet& sheet, std::uint64_t& cell_count) {
  auto record = record_at(stream, offset);
  // The offset comes from the sheet list; a BOF record there confirms that it really leads to a
  // substream.
  if (!record || record->type != kBof) return office::other_failure("工作表位置无效");
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_string;  // a formula's text comes next
  // Running out of records ends the sheet just as an EOF record does, and the cells read so far
  // are kept.
  for (record = record_at(stream, record->next); record && record->type != kEof; record = record_at(stream, record->next)) {
    const std::string_view d = record->data;
    const std::uint16_t row = office::le16(d, 0);
    const std::uint16_t column = office::le16(d, 2);
    std::optional<Cell> cell;
    switch (record->type) {
      case kLabelSst:
        // An index outside the string table yields no cell, and the sheet goes on.
        if (d.size() >= 10 && office::le32(d, 6) < strings.size()) cell = text_cell(strings[office::le32(d, 6)]);
        break;
      case kLabel:
        if (d.size() >= 8) cell = text_cell(StringReader({d.substr(6)}).read().value_or(""));
        break;
      case kNumber:
        if (d.size() >= 14) cell = float_cell(f64(d, 6));
        break;
      case kRk:
        // Row, column and format index take 2 bytes each, so the value starts at byte 6.
        if (d.size() >= 10) cell = float_cell(rk_value(office::le32(d, 6)));
        break;
      case kBoolErr:
        if (d.size() >= 8) cell = bool_or_error(static_cast<std::uint8_t>(d[6]), d[7] != 0);
        break;
      case kMulRk:
        if (d.size() < 12) break;
        // After the row and first column come 6-byte pairs of format index and RK number, and the
        // final 2 bytes hold the last column. An 18-byte record gives pairs at 4 and 10, thus two
        // neighbouring cells.
        for (std::size_t at = 4, col = column; at + 6 <= d.size() - 2; at += 6, ++col) {
          if (auto added = add_cell(sheet, cell_count, row, static_cast<std::uint32_t>(col), float_cell(rk_value(office::le32(d, at + 2)))); !added) return added;
        }
        break;
      case kFormula:
        if (d.size() < 14) break;
        // 0xFFFF in the top two bytes of the result marks it as not a number. Byte 6 then tells
        // the kind: 0 is text that follows in a STRING record, 1 a boolean and 2 an error, with
        // the value in byte 8. Other kinds yield no cell.
        if (office::le16(d, 12) != 0xFFFF) cell = float_cell(f64(d, 6));
        else if (d[6] == 0) pending_string = std::pair(row, column);
        else if (d[6] == 1 || d[6] == 2) cell = bool_or_error(static_cast<std::uint8_t>(d[8]), d[6] == 2);
        break;
      case kString:
        if (pending_string) {
          if (auto added = add_cell(sheet, cell_count, pending_string->first, pending_string->second,
                                    text_cell(StringReader({d}).read().value_or("")));
              !added) {
            return added;
          }
        }
        // Cleared so that a further STRING record cannot write to the same position. Records of
        // other types in between leave it set.
        pending_string.reset();
        break;
      default: break;
    }
    if (cell) {
      if (auto added = add_cell(sheet, cell_count, row, column, std::move(*cell)); !added) return added;
    }
  }
  return {};
}

}  // namespace

office::OfficeResult<Workbook> read_xls(const std::string& path) {
  auto document = office::open_ole(path);
  if (!document) return std::unexpected(document.error());
  // Password-protected XML workbooks are also wrapped in a compound file, so this is tested before
  // the missing stream is reported as a wrong format.
  if (office::is_encrypted_package(**document)) return office::encrypted();
  auto stream = office::read_ole_stream(**document, "Workbook");
  if (!stream) return std::unexpected(stream.error());
  if (!*stream) return office::other_failure("缺少 Workbook 流（不是 Excel 97 及以后的工作簿）");
  auto globals = read_globals(**stream);
  if (!globals) return std::unexpected(globals.error());
  Workbook workbook;
  std::uint64_t cell_count = 0;
  for (const SheetEntry& entry : globals->sheets) {
    Sheet& sheet = workbook.sheets.emplace_back(Sheet{entry.name});
    auto read = read_sheet(**stream, entry.offset, globals->strings, sheet, cell_count);
    // The cell limit covers the whole workbook and ends the reading. Other failures cost just this
    // sheet: it keeps its place and name, but its partial cells are dropped.
    if (!read) {
      if (read.error().kind == office::FailureKind::LimitExceeded) return std::unexpected(read.error());
      sheet.readable = false;
      sheet.cells.clear();
    }
  }
  return workbook;
}

}  // namespace brenlo::sheet
