// Finding the source documents of a knowledge base: every file under raw/sources, at any depth,
// whose extension (ASCII letters in either case) is one of the nineteen the ingest job can read.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "knowledge/store/knowledge_layout.h"

namespace brenlo {

// Sources read as text.
inline constexpr std::array<std::string_view, 6> kTextSourceExtensions = {"md", "markdown", "txt", "org", "html", "htm"};
// Sources converted to text first.
inline constexpr std::array<std::string_view, 13> kDocumentSourceExtensions = {
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf", "epub", "mobi"};

// True when the lower-cased extension (without the dot) is one of the nineteen above.
bool is_source_extension(std::string_view extension);

// The source files under the layout's raw_sources, sorted by path component by component (each
// name by its bytes), so "a/b.md" comes before "a.b.md". Skipped: names starting with ".", files
// and folders, anything under the wiki folder (also when a link leads there), and whatever cannot
// be listed or read. Folder links are followed, but a folder already walked is not walked again,
// so a link cycle ends. Never fails.
std::vector<std::filesystem::path> scan_raw_sources(const KnowledgeLayout& layout);

}  // namespace brenlo
