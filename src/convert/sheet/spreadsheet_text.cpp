/*
 * Renders a workbook as headed blocks of text. Each readable sheet is laid out through
 * used_range_texts, its cells are flattened to one line each and joined, and rows that end up
 * blank are left out. The finished text loses its leading blank lines.
 */
#include "convert/sheet/spreadsheet_text.h"

#include <algorithm>

#include "convert/sheet/sheet.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// One cell on one line: line breaks and bars would break the row apart.
std::string flat_cell(std::string text) {
  // Each such character becomes one space, so "a|b\nc" gives "a b c".
  std::ranges::replace_if(text, [](char c) { return c == '\n' || c == '\r' || c == '|'; }, ' ');
  return std::string(trim_unicode(text));
}

void append_sheet(std::string& out, const sheet::Sheet& sheet, bool english) {
  out += "\n\n";
  out += english ? "## Sheet · " : "## 工作表 · ";
  out += trim_unicode(sheet.name);
  out += "\n\n";
  for (const auto& row : sheet::used_range_texts(sheet)) {
    std::string line;
    bool any = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string cell = flat_cell(row[i]);
      // Empty cells still get their separator, which keeps columns in place, but a row with no
      // text at all is not written.
      any = any || !cell.empty();
      if (i > 0) line += " | ";
      line += cell;
    }
    if (any) out += line + "\n";
  }
}

}  // namespace

Result<std::string> spreadsheet_to_text(const SourceFile& source, std::string_view extension, bool english) {
  auto workbook = sheet::read_workbook(source.read_path, extension);
  if (!workbook) {
    if (workbook.error().kind == office::FailureKind::LimitExceeded) return fail(office::limit_error(workbook.error()));
    return fail(internal_error("打开电子表格 '" + source.path + "' 失败：" + office::failure_text(workbook.error())));
  }
  std::string out;
  for (const sheet::Sheet& sheet : workbook->sheets) {
    if (sheet.readable) append_sheet(out, sheet, english);
  }
  // A readable sheet writes at least its heading, so this is reached when no sheet was readable.
  if (trim_unicode(out).empty()) return fail(internal_error("电子表格中没有可读取的内容"));
  const auto first = out.find_first_not_of(" \t\r\n");
  return out.substr(first);
}

}  // namespace brenlo
