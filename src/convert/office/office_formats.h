// The per-format readers of the office converter. Each turns an opened container (or the file's
// bytes) into Markdown, failing with the converter's three kinds of failure.
#pragma once

#include <string>
#include <string_view>

#include "convert/office/office_failure.h"
#include "convert/zip/zip_archive.h"

namespace brenlo::office {

struct OleDocument;

// Word (docx, docm): paragraphs with heading styles, lists and tables.
OfficeResult<std::string> word_to_markdown(const zip::ZipArchive& archive);
// PowerPoint (pptx, pptm, ppsx, ppsm): one "## Slide <n>" section per slide in show order.
OfficeResult<std::string> slides_to_markdown(const zip::ZipArchive& archive);
// OpenDocument text (odt) and presentation (odp, one "## Slide <n>" section per page).
OfficeResult<std::string> odf_to_markdown(const zip::ZipArchive& archive);
// Workbooks (xlsx, xlsm, ods ...): one "## <sheet name>" section with a table per sheet.
OfficeResult<std::string> workbook_to_markdown(const std::string& path, std::string_view extension);
// Word 97-2003 (doc): paragraphs and table rows from the piece table; encrypted by its FIB flag.
OfficeResult<std::string> word_binary_to_markdown(const OleDocument& document);
// PowerPoint 97-2003 (ppt, pps, pot): one "## Slide <n>" section per slide from its text records.
OfficeResult<std::string> slides_binary_to_markdown(const OleDocument& document);
// RTF: the document's text, paragraphs a blank line apart, tables as pipe tables.
OfficeResult<std::string> rtf_to_markdown(std::string_view rtf);

}  // namespace brenlo::office
