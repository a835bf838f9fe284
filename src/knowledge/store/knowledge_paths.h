// Paths inside the knowledge base: how a file is named relative to a folder ("wiki/concepts/x.md"),
// whether a path stays below a folder, and how a page path that came from outside (a chat
// citation sent back by the front end) is turned into a file under wiki/ without ever leaving it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "knowledge/store/knowledge_layout.h"
#include "lib/app_error.h"

namespace brenlo {

// The part of `path` below `folder`, empty when both name the same folder, or nullopt when `path`
// does not lie under it. Whole components are compared (a trailing separator on either side does
// not count) and none is resolved: "/kb/wiki/../x" lies under "/kb/wiki" with the rest "../x".
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path, const std::filesystem::path& folder);

// True when both name one path, compared as path_below compares.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when some component of the path is "..".
bool has_parent_component(const std::filesystem::path& path);

// `path` relative to `base` when it lies under it, else `path` whole; components joined with "/",
// each name as UTF-8 text with invalid bytes replaced by U+FFFD ("." and ".." kept as they are; the
// root of an absolute path gives a leading "/").
std::string wiki_relative_path(const std::filesystem::path& base, const std::filesystem::path& path);

// The file under the layout's wiki folder that a page path names. The path is relative to the
// repository root ("wiki/concepts/x.md") or to the wiki folder ("concepts/x.md"): a leading
// "wiki" component is dropped. An absolute path, or one with a ".." component, is refused with
// the invalid-argument error "引用路径不合法" before any file is touched; what remains can only
// name the wiki folder or something below it. The file itself is not checked.
Result<std::filesystem::path> wiki_file_from_page_path(const KnowledgeLayout& layout, std::string_view relative_path);

}  // namespace brenlo
