#include <algorithm>
#include <string>
#include <vector>

#include "path_guard/path_guard.h"

namespace brenlo {
namespace {

// The names of a path, as the system reads them: empty names (repeated or trailing slashes) and
// "." are no steps; ".." stays, since it can only be undone once its folder is known to exist.
std::vector<std::string> path_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = std::min(text.find('/', begin), text.size());
    const std::string_view name = text.substr(begin, end - begin);
    if (!name.empty() && name != ".") names.emplace_back(name);
    begin = end + 1;
  }
  return names;
}

std::filesystem::path join_names(bool absolute, const std::vector<std::string>& names) {
  std::filesystem::path joined = absolute ? "/" : "";
  for (const std::string& name : names) joined /= name;
  return joined;
}

}  // namespace

Result<void> refuse_nul_character(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(invalid_input("路径中包含空字符"));
  return {};
}

Result<std::filesystem::path> resolve_existing_path(std::string_view path) {
  if (auto clean = refuse_nul_character(path); !clean) return fail(clean.error());
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(std::filesystem::path(path), error);
  if (!error) return resolved;

  // Walk up to the deepest folder that exists, remembering the names that do not exist yet.
  const bool absolute = path.starts_with('/');
  std::vector<std::string> existing = path_names(path);
  std::vector<std::string> missing;
  while (!std::filesystem::exists(join_names(absolute, existing), error)) {
    if (existing.empty() || existing.back() == "..") {
      return fail(invalid_input("路径无法解析到已存在的目录"));
    }
    missing.push_back(std::move(existing.back()));
    existing.pop_back();
  }
  resolved = std::filesystem::canonical(join_names(absolute, existing), error);
  if (error) return fail(invalid_input("无法解析目录：" + error.message()));
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) resolved /= *name;
  return resolved;
}

bool path_is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const auto [folder_rest, path_rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_rest == folder.end();
}

}  // namespace brenlo
