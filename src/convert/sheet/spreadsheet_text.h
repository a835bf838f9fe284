// The spreadsheet fallback: a workbook as plain text, one heading per sheet ("## 工作表 · name"
// or "## Sheet · name") and one line per non-empty row of its used range, cells joined by " | ".
#pragma once

#include <string>
#include <string_view>

#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

// Fails with the internal error "打开电子表格 '<path>' 失败：<reason>" when the workbook cannot be
// read, "电子表格中没有可读取的内容" when nothing is, and the invalid-argument limit error when
// the workbook exceeds the office limits. A sheet whose part cannot be read is left out.
Result<std::string> spreadsheet_to_text(const SourceFile& source, std::string_view extension, bool english);

}  // namespace brenlo
