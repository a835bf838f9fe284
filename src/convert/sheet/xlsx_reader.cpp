// XLSX and XLSM: xl/workbook.xml lists the sheets, its relationships name each sheet's part,
// xl/sharedStrings.xml holds the strings cells refer to by index.
#include <charconv>
#include <optional>

#include "convert/office/office_xml.h"
#include "convert/office/office_zip.h"
#include "convert/sheet/ooxml_package.h"
#include "convert/sheet/sheet_readers.h"

namespace brenlo::sheet {
namespace {

using office::XmlEvent;
using office::XmlEventKind;

constexpr std::string_view kXlsxWorkbookPart = "xl/workbook.xml";

// The strings of the shared string table: each <si> is its <t> runs joined, phonetic runs
// (<rPh>) left out.
office::OfficeResult<std::vector<std::string>> read_shared_strings(const zip::ZipArchive& archive,
                                                                   const std::string& path) {
  std::vector<std::string> strings;
  auto xml = office::read_named_entry(archive, path);
  if (!xml) return std::unexpected(xml.error());
  if (!*xml) return strings;
  bool in_text = false;
  int phonetic = 0;
  auto walked = office::walk_xml(**xml, [&](const XmlEvent& event) {
    if (event.kind == XmlEventKind::Text) {
      if (in_text && phonetic == 0 && !strings.empty()) strings.back() += event.text;
      return;
    }
    const bool start = event.kind == XmlEventKind::Start;
    if (event.name == "si" && start) strings.emplace_back();
    else if (event.name == "t") in_text = start;
    else if (event.name == "rPh") phonetic += start ? 1 : -1;
  });
  if (!walked) return std::unexpected(walked.error());
  return strings;
}

// "BC12" gives column 54 and row 11 (both from 0).
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_reference(std::string_view reference) {
  std::uint64_t column = 0;
  std::size_t i = 0;
  for (; i < reference.size() && reference[i] >= 'A' && reference[i] <= 'Z'; ++i) {
    column = column * 26 + (reference[i] - 'A' + 1);
    if (column > 1u << 20) return std::nullopt;
  }
  std::uint32_t row = 0;
  const auto [end, ec] = std::from_chars(reference.data() + i, reference.data() + reference.size(), row);
  if (i == 0 || ec != std::errc() || end != reference.data() + reference.size() || row == 0) return std::nullopt;
  return std::pair(row - 1, static_cast<std::uint32_t>(column - 1));
}

// The state of one <c> element while its children stream past.
struct PendingCell {
  std::string type;
  std::string value;      // the <v> text
  std::string inline_text;  // the <is> text
  bool in_value = false;
  bool in_inline = false;
};

Cell typed_cell(const PendingCell& pending, const std::vector<std::string>& shared) {
  Cell cell;
  const std::string& type = pending.type;
  if (type == "inlineStr") {
    cell.kind = CellKind::Text;
    cell.text = pending.inline_text;
  } else if (pending.value.empty()) {
    return cell;
  } else if (type == "s") {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(pending.value.data(), pending.value.data() + pending.value.size(), index);
    if (ec == std::errc() && index < shared.size()) {
      cell.kind = CellKind::Text;
      cell.text = shared[index];
    }
  } else if (type == "str" || type == "d") {
    cell.kind = CellKind::Text;
    cell.text = pending.value;
  } else if (type == "b") {
    cell.kind = CellKind::Boolean;
    cell.boolean = pending.value != "0";
  } else if (type == "e") {
    cell.kind = CellKind::Error;
    cell.text = std::string(error_name(pending.value));
    if (cell.text.empty()) cell.text = pending.value;
  } else {
    double number = 0;
    const auto [end, ec] = std::from_chars(pending.value.data(), pending.value.data() + pending.value.size(), number);
    if (ec == std::errc()) {
      cell.kind = CellKind::Float;
      cell.number = number;
    } else {
      cell.kind = CellKind::Text;
      cell.text = pending.value;
    }
  }
  if (cell.kind == CellKind::Text && cell.text.empty()) cell.kind = CellKind::Empty;
  return cell;
}

office::OfficeResult<void> read_sheet_cells(std::string_view xml, const std::vector<std::string>& shared,
                                            Sheet& sheet, std::uint64_t& cell_count) {
  PendingCell pending;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  office::OfficeResult<void> status;
  auto walked = office::walk_xml(xml, [&](const XmlEvent& event) {
    if (!status) return;
    if (event.kind == XmlEventKind::Text) {
      if (pending.in_value) pending.value += event.text;
      else if (pending.in_inline) pending.inline_text += event.text;
      return;
    }
    const bool start = event.kind == XmlEventKind::Start;
    if (event.name == "row" && start) {
      std::uint32_t number = 0;
      const std::string r = xml_attribute(event, "r");
      if (std::from_chars(r.data(), r.data() + r.size(), number).ec == std::errc() && number > 0) row = number - 1;
      column = 0;
    } else if (event.name == "row") {
      ++row;
    } else if (event.name == "c" && start) {
      pending = PendingCell{xml_attribute(event, "t")};
      if (const auto place = parse_reference(xml_attribute(event, "r"))) std::tie(row, column) = *place;
    } else if (event.name == "c") {
      status = add_cell(sheet, cell_count, row, column, typed_cell(pending, shared));
      ++column;
    } else if (event.name == "v") {
      pending.in_value = start;
    } else if (event.name == "is") {
      pending.in_inline = start;
    }
  });
  if (!walked) return walked;
  return status;
}

}  // namespace

office::OfficeResult<Workbook> read_xlsx(const zip::ZipArchive& archive) {
  auto workbook_xml = office::read_required_entry(archive, kXlsxWorkbookPart);
  if (!workbook_xml) return std::unexpected(workbook_xml.error());
  auto relationships = office::read_relationships(archive, kXlsxWorkbookPart);
  if (!relationships) return std::unexpected(relationships.error());

  std::vector<std::pair<std::string, std::string>> sheet_parts;  // name, part path
  std::string shared_path = "xl/sharedStrings.xml";
  auto walked = office::walk_xml(*workbook_xml, [&](const XmlEvent& event) {
    if (event.kind != XmlEventKind::Start || event.name != "sheet") return;
    const auto target = relationships->find(xml_relationship_id(event));
    sheet_parts.emplace_back(xml_attribute(event, "name"), target == relationships->end() ? "" : target->second);
  });
  if (!walked) return std::unexpected(walked.error());
  auto shared = read_shared_strings(archive, shared_path);
  if (!shared) return std::unexpected(shared.error());

  Workbook workbook;
  std::uint64_t cell_count = 0;
  for (const auto& [name, part] : sheet_parts) {
    Sheet& sheet = workbook.sheets.emplace_back(Sheet{name});
    auto xml = part.empty() ? office::OfficeResult<std::optional<std::string>>() : office::read_named_entry(archive, part);
    if (!xml) {
      if (xml.error().kind == office::FailureKind::LimitExceeded) return std::unexpected(xml.error());
      sheet.readable = false;
      continue;
    }
    if (!*xml) {
      sheet.readable = false;
      continue;
    }
    auto cells = read_sheet_cells(**xml, *shared, sheet, cell_count);
    if (!cells) {
      if (cells.error().kind == office::FailureKind::LimitExceeded) return std::unexpected(cells.error());
      sheet.readable = false;
      sheet.cells.clear();
    }
  }
  return workbook;
}

}  // namespace brenlo::sheet
