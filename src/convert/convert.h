// Document conversion: one local file to text (mostly Markdown), chosen by its lower-case
// extension. The result names the reader that made it (the parser id), which the parse cache
// stores and compares; the ids are stored data and must never change spelling.
//
// Conversion is a pure function of the file's bytes, the extension and the language flag, which
// picks Chinese or English headings and placeholders (messages stay Chinese). It blocks on the
// disk and may take long: run it on the blocking pool. Failures are AppErrors: invalid-argument
// for refused input (missing file, limit, encryption), internal for read and parse failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/source_file.h"
#include "lib/app_error.h"

namespace brenlo {

struct ConvertedDocument {
  std::string text;
  std::string parser;
};

inline constexpr std::string_view kPdfParserId = "pdfium";
inline constexpr std::string_view kOrgParserId = "org";
inline constexpr std::string_view kEpubParserId = "epub";
inline constexpr std::string_view kMobiParserId = "mobi";
inline constexpr std::string_view kPlaceholderParserId = "placeholder";
inline constexpr std::string_view kTextParserId = "text";
// Every office extension, whichever of the office readers made the text.
inline constexpr std::string_view kOfficeParserId = "brenlo-office-0.1-v1";

// The 18 office extensions (doc, docx, ... rtf), compared exactly.
bool is_office_extension(std::string_view extension);

// Converts the file at `path`. `extension` is compared exactly: callers pass
// lowercase_extension(path). Runs on the calling thread.
Result<ConvertedDocument> convert_document(const std::string& path, std::string_view extension,
                                           bool english);

// The same for a file that may be read through a descriptor (source_file.h).
Result<ConvertedDocument> convert_source(const SourceFile& source, std::string_view extension, bool english);

// The ingest job's conversion without the cache: `path` must be an existing regular file (else the
// invalid-argument error "文件不存在：'<path>'"); the language comes from `locale` when given, else
// from the UI language. Answers the text only.
Result<std::string> convert_document_task(const std::string& path,
                                          const std::optional<std::string>& locale);

}  // namespace brenlo
