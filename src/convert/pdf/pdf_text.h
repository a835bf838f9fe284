// The text layer of a PDF, page by page, through the PDF engine (see pdf_pages.h for the text's
// shape). Parser "pdfium". The engine is found in this process, once; the document itself is
// read in a worker process held to memory and time limits (see pdf_worker.h).
//
// Only one PDF conversion runs at a time in the process; others wait for it.
#pragma once

#include <string>

#include "convert/convert.h"

namespace brenlo {

// Internal errors: the engine's load failure text; "打开 PDF '<path>' 失败：<reason>" for a file
// that cannot be opened or loaded (missing, damaged, password-protected, not a PDF);
// "PDF 中没有可提取的文本（可能是扫描件）" when no page yields any text; the worker's failures.
// LimitExceeded when the document breaks the worker's memory or time limit.
Result<ConvertedDocument> pdf_to_text(const SourceFile& source, bool english);

}  // namespace brenlo
