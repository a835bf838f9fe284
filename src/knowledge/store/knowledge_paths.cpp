#include "knowledge/store/knowledge_paths.h"

#include <algorithm>

#include "lib/text.h"

namespace brenlo {
namespace {

// "/repo/" iterates as "/", "repo", "": the empty last name would keep it apart from "/repo".
std::filesystem::path without_trailing_separator(const std::filesystem::path& path) {
  return (!path.has_filename() && path.has_relative_path()) ? path.parent_path() : path;
}

// File names are bytes; the names recorded in the knowledge base are text.
std::string component_text(const std::filesystem::path& component) {
  if (component == "/") return "";  // the root: joined with "/" it gives the leading separator
  return utf8_lossy(component.native());
}

}  // namespace

std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& folder) {
  const std::filesystem::path inner = without_trailing_separator(path);
  const std::filesystem::path outer = without_trailing_separator(folder);
  const auto [outer_rest, inner_rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  if (outer_rest != outer.end()) return std::nullopt;
  std::filesystem::path rest;
  for (auto part = inner_rest; part != inner.end(); ++part) rest /= *part;
  return rest;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto rest = path_below(a, b);
  return rest && rest->empty();
}

bool has_parent_component(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

std::string wiki_relative_path(const std::filesystem::path& base, const std::filesystem::path& path) {
  const std::filesystem::path shown = path_below(path, base).value_or(without_trailing_separator(path));
  std::string text;
  for (auto part = shown.begin(); part != shown.end(); ++part) {
    if (part != shown.begin()) text += '/';
    text += component_text(*part);
  }
  return text;
}

Result<std::filesystem::path> wiki_file_from_page_path(const KnowledgeLayout& layout, std::string_view relative_path) {
  const std::filesystem::path asked(relative_path);
  if (asked.is_absolute() || asked.has_root_path() || has_parent_component(asked)) {
    return fail(invalid_argument("引用路径不合法"));
  }
  auto part = asked.begin();
  if (part != asked.end() && *part == "wiki") ++part;
  // Only names and "." remain, so the joined path cannot climb out of the wiki folder.
  std::filesystem::path file = layout.wiki;
  for (; part != asked.end(); ++part) file /= *part;
  return file;
}

}  // namespace brenlo
