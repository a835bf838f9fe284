// The text layer of a PDF, page by page, through the PDF engine. Each page gets the heading
// "## 第 n 页" ("## Page n" in English) followed by its trimmed text; a page the engine cannot
// load is marked at its place and the pages after it are still read. Parser "pdfium".
//
// Only one PDF conversion runs at a time in the process; others wait for it.
#pragma once

#include <string>

#include "convert/convert.h"

namespace brenlo {

// Internal errors: the engine's load failure text; "打开 PDF '<path>' 失败：<reason>" for a file
// that cannot be opened or loaded (missing, damaged, password-protected, not a PDF);
// "PDF 中没有可提取的文本（可能是扫描件）" when no page yields any text.
Result<ConvertedDocument> pdf_to_text(const std::string& path, bool english);

}  // namespace brenlo
