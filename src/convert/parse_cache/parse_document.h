// The body of the parse commands: answer a document's text from the parse cache when the cached
// copy still belongs to the unchanged source (same stamps, or same digest after a touch) and was
// made in the requested language, else convert it and store the result. Work on one cache entry
// is serialized within the process, and each cache file is replaced atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "convert/parse_cache/document_meta.h"
#include "convert/source_file.h"
#include "lib/app_error.h"
#include "lib/json.h"

namespace brenlo {

struct ParsedDocument {
  std::string text;
  bool cache_hit = false;
  std::optional<DocumentMeta> meta;  // null for the formats that are not cached
};

Json parsed_document_to_json(const ParsedDocument& parsed);

// `source` is named by the path as the path guard resolved it (the cache's key) and is read as
// source_file.h says; `cache_dir` exists. The language comes from
// `locale` when given, else from the UI language. With `force` the cache is not consulted. Blocks:
// run it on the blocking pool. Errors: "文件不存在：'<path>'" (invalid argument) when the source
// is no regular file, the conversion's errors unchanged, and internal errors of the cache files.
Result<ParsedDocument> parse_document_cached(const SourceFile& source, const std::filesystem::path& cache_dir,
                                             const std::optional<std::string>& locale, bool force);

}  // namespace brenlo
