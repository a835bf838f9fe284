// The ZIP fallback for Word, PowerPoint and OpenDocument files: the text of the main XML parts
// with the markup stripped, one "## 第 n 节" / "## Section n" section per part that holds text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

// The prefix of the entries the fallback reads for `extension` (docx, pptx, odt, odp), or empty
// when the extension has no ZIP fallback.
std::string_view zip_fallback_prefix(std::string_view extension);

// Reads the entries named with the extension's prefix in directory order. Every entry must pass
// the reader's checks ("读取 ZIP 条目失败：..." otherwise); a wanted entry that is not UTF-8 is
// skipped. The office limits hold here too. Character references are left as they stand.
Result<std::string> zip_fallback_text(const SourceFile& source, std::string_view extension, bool english);

// The "\n"-separated pieces of `text`, each trimmed, empty ones left out.
std::vector<std::string> collect_nonblank_lines(std::string_view text);

}  // namespace brenlo
