// The three files at the top of wiki/ that the ingest job generates and never edits in place:
//   index.md    navigation: every page by category, linked with its summary's first line
//   overview.md page counts per type
//   log.md      the history of ended jobs and failed sources, one timestamped line each
// Each is written whole through write_file_atomic with the wiki folder as base, and the texts are
// Chinese whatever the UI language. Errors are write_file_atomic's, returned unchanged.
#pragma once

#include <string_view>
#include <vector>

#include "knowledge/ingest/state_records.h"
#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"

namespace brenlo {

// Rebuilds index.md from the job's page list (its order is kept inside each section). Sections
// follow the page folders' order with their Chinese headings; a section without pages is left
// out, and a page whose type is none of the folders is listed nowhere. An empty list gives the
// header and a line telling the user to drop sources into raw/sources/.
Result<void> write_wiki_index(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages);

// Rebuilds overview.md: the page total, then one count per page type (any type text, the types
// in byte order), then links to the index and the log.
Result<void> write_wiki_overview(const KnowledgeLayout& layout, const std::vector<ManifestEntry>& pages);

// Appends "- <now UTC> — <entry>\n" to log.md, starting from the log's header when the file is
// missing or not UTF-8 text. A log that exists but cannot be read is left untouched and the entry
// is dropped with the internal error "读取摄入日志失败：<system error>", so no history is lost.
Result<void> append_ingest_log(const KnowledgeLayout& layout, std::string_view entry);

}  // namespace brenlo
