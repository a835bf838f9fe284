// ODS: content.xml holds every table; rows and cells may stand for several through their
// repeat counts (a trailing empty run often says thousands, so only cells with values are kept).
#include <charconv>

#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "convert/sheet/sheet_readers.h"

namespace brenlo::sheet {
namespace {

using office::XmlEvent;
using office::XmlEventKind;

// Empty text, text that does not start with a number, a value too large for 32 bits and an
// explicit 0 give 1, so a row or cell stands for at least itself.
std::uint32_t repeat_count(const XmlEvent& event, std::string_view attribute) {
  const std::string text = xml_attribute(event, attribute);
  std::uint32_t count = 1;
  if (std::from_chars(text.data(), text.data() + text.size(), count).ec != std::errc() || count == 0) return 1;
  return count;
}

// The typed value of a cell from its office:* attributes; strings come from its paragraphs later.
Cell typed_value(const XmlEvent& event) {
  Cell cell;
  const std::string type = xml_attribute(event, "value-type");
  if (type == "float" || type == "percentage" || type == "currency") {
    const std::string value = xml_attribute(event, "value");
    // A number that does not parse leaves the kind at Empty, and finish_cell then only moves the
    // column on.
    if (std::from_chars(value.data(), value.data() + value.size(), cell.number).ec == std::errc()) {
      cell.kind = CellKind::Float;
    }
  } else if (type == "date" || type == "time") {
    // Dates and times stay in the file's own notation as text; they are not turned into a
    // DateNumber serial. If the attribute is empty, finish_cell falls back to the cell's
    // paragraphs.
    cell.text = xml_attribute(event, type == "date" ? "date-value" : "time-value");
    cell.kind = CellKind::Text;
  } else if (type == "boolean") {
    cell.kind = CellKind::Boolean;
    cell.boolean = xml_attribute(event, "boolean-value") == "true";
  } else if (!type.empty()) {
    cell.kind = CellKind::Text;  // string: the text is gathered from the paragraphs
  }
  return cell;
}

// Reads the tables of content.xml one row at a time.
class OdsWalker {
 public:
  // Keeps a reference, so the workbook must outlive the walker.
  explicit OdsWalker(Workbook& workbook) : workbook_(workbook) {}

  void on_event(const XmlEvent& event) {
    // The callback has no way to stop the XML walk, so after the first failed add_cell the
    // remaining events are ignored here.
    if (!status_) return;
    if (event.kind == XmlEventKind::Text) {
      // Text outside a paragraph, such as the white space that indents the XML, is not part of the
      // value.
      if (in_paragraph_ > 0 && in_cell_) cell_text_ += event.text;
      return;
    }
    const bool start = event.kind == XmlEventKind::Start;
    const std::string_view name = event.name;
    if (name == "table" && start) {
      // Only a table at depth 1 is a sheet. One nested inside a cell raises the depth, so its rows
      // and cells do not disturb the outer row's state.
      ++table_depth_;
      if (table_depth_ == 1) {
        workbook_.sheets.push_back(Sheet{xml_attribute(event, "name")});
        row_ = 0;
      }
    } else if (name == "table") {
      --table_depth_;
    } else if (table_depth_ != 1) {
      // The paragraphs of a nested table are added to the text of the outer cell that holds it.
      if (in_cell_) nested_text(event, start);
    } else if (name == "table-row" && start) {
      row_cells_.clear();
      row_repeat_ = repeat_count(event, "number-rows-repeated");
      column_ = 0;
    } else if (name == "table-row") {
      finish_row();
    } else if ((name == "table-cell" || name == "covered-table-cell") && start) {
      in_cell_ = true;
      cell_ = typed_value(event);
      cell_text_.clear();
      paragraphs_ = 0;
      cell_repeat_ = repeat_count(event, "number-columns-repeated");
    } else if (name == "table-cell" || name == "covered-table-cell") {
      finish_cell();
    } else if (in_cell_) {
      nested_text(event, start);
    }
  }

  office::OfficeResult<void> status() const { return status_; }

 private:
  // Paragraphs, spaces, tabs and line breaks inside a cell.
  void nested_text(const XmlEvent& event, bool start) {
    if (event.name == "p" || event.name == "h") {
      // The break goes before the second and later paragraphs, so "a" and "b" give "a\nb" with
      // nothing trailing.
      if (start && paragraphs_++ > 0) cell_text_ += '\n';
      // A depth rather than a flag, so that closing an inner paragraph does not end the outer one.
      in_paragraph_ += start ? 1 : -1;
    } else if (start && event.name == "s") {
      // The count comes from the file; the cap of 1000 keeps one small element from asking for
      // gigabytes of spaces.
      cell_text_.append(std::min<std::uint32_t>(repeat_count(event, "c"), 1000), ' ');
    } else if (start && event.name == "tab") {
      cell_text_ += '\t';
    } else if (start && event.name == "line-break") {
      cell_text_ += '\n';
    }
  }

  void finish_cell() {
    in_cell_ = false;
    if (cell_.kind == CellKind::Text && cell_.text.empty()) cell_.text = cell_text_;
    // A text cell with no text counts as empty, so its repeat count is not expanded below.
    if (cell_.kind == CellKind::Text && cell_.text.empty()) cell_.kind = CellKind::Empty;
    if (cell_.kind == CellKind::Empty) {
      // Empty cells cost nothing but still shift what follows: a value in column 0 and an empty
      // cell repeated 3 times put the next value in column 4.
      column_ += cell_repeat_;
      return;
    }
    for (std::uint32_t i = 0; i < cell_repeat_; ++i) {
      if (row_cells_.size() >= office::kLimits.max_cells) break;  // the count check below refuses it
      // The row 0 is a placeholder; finish_row supplies the real one for each repeat.
      row_cells_.push_back({0, column_ + i, cell_});
    }
    column_ += cell_repeat_;
  }

  void finish_row() {
    Sheet& sheet = workbook_.sheets.back();
    // A row without values is not looped over, however large its repeat count. With row_ at 5 and
    // a repeat of 3, the cells land in rows 5, 6 and 7, and the next row is 8.
    for (std::uint32_t r = 0; r < row_repeat_ && !row_cells_.empty() && status_; ++r) {
      for (const PlacedCell& placed : row_cells_) {
        status_ = add_cell(sheet, cell_count_, row_ + r, placed.column, placed.cell);
        if (!status_) return;
      }
    }
    row_ += row_repeat_;
  }

  Workbook& workbook_;
  office::OfficeResult<void> status_;
  // Not reset between tables, because the limit covers the whole workbook.
  std::uint64_t cell_count_ = 0;
  int table_depth_ = 0;
  std::uint32_t row_ = 0;
  std::uint32_t row_repeat_ = 1;
  std::uint32_t column_ = 0;
  std::vector<PlacedCell> row_cells_;
  bool in_cell_ = false;
  int in_paragraph_ = 0;
  int paragraphs_ = 0;
  Cell cell_;
  std::string cell_text_;
  std::uint32_t cell_repeat_ = 1;
};

}  // namespace

office::OfficeResult<Workbook> read_ods(const zip::ZipArchive& archive) {
  auto content = office::read_required_entry(archive, "content.xml");
  if (!content) return std::unexpected(content.error());
  Workbook workbook;
  OdsWalker walker(workbook);
  auto walked = office::walk_xml(*content, [&](const XmlEvent& event) { walker.on_event(event); });
  if (!walked) return std::unexpected(walked.error());
  // The XML can be well-formed while the cell limit was hit, so the walker's own status needs a
  // separate check.
  if (auto status = walker.status(); !status) return std::unexpected(status.error());
  return workbook;
}

}  // namespace brenlo::sheet
