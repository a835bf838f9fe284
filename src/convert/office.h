// The office branch of conversion: the 18 office extensions (Word, PowerPoint, Excel,
// OpenDocument, RTF). Every text it makes carries kOfficeParserId.
#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"

namespace brenlo {

// Runs the office converter. An encrypted document and a limit exceeded are refused with
// invalid-argument errors and nothing else is tried. When the converter fails otherwise or finds
// no text, the extension's fallback runs: the spreadsheet reader (xlsx, xls, ods) or the ZIP
// fallback (docx, pptx, odt, odp); when that fails too after a converter failure, the internal
// error names both failures.
Result<ConvertedDocument> office_to_markdown(const SourceFile& source, std::string_view extension,
                                             bool english);

}  // namespace brenlo
