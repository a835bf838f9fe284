// The text layer of a PDF read through a bound engine, page by page: each page gets the heading
// "## 第 n 页" ("## Page n" in English) followed by its trimmed text; a page the engine cannot
// load is marked at its place and the pages after it are still read.
//
// The engine is not thread-safe: the caller runs one reading at a time per process.
#pragma once

#include <string>

#include "convert/pdf/pdf_engine_loader.h"
#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

// The pages' text. Internal errors: "打开 PDF '<path>' 失败：<reason>" for a file that cannot be
// opened or loaded (missing, damaged, password-protected, not a PDF); "PDF 中没有可提取的文本
// （可能是扫描件）" when no page yields any text.
Result<std::string> read_pdf_pages(const PdfEngine& engine, const SourceFile& source, bool english);

}  // namespace brenlo
