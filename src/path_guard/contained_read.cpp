#include "path_guard/contained_read.h"

#include "path_guard/path_guard.h"
#include "platform/no_follow_read.h"

namespace brenlo {
namespace {

// The part of `path` below `root` when `path` is written as `root` followed by names.
std::optional<std::string_view> text_below(const std::string& root, const std::string& path) {
  std::string_view prefix = root;
  while (prefix.size() > 1 && prefix.ends_with('/')) prefix.remove_suffix(1);
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(prefix.size());
  if (!rest.starts_with('/') && !prefix.ends_with('/')) return std::nullopt;
  return rest;
}

}  // namespace

std::optional<std::filesystem::path> canonical_inside(const std::filesystem::path& canonical_root,
                                                      const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error || !path_is_inside(canonical, canonical_root)) return std::nullopt;
  return canonical;
}

std::error_code read_file_inside(const std::filesystem::path& root, const std::filesystem::path& path,
                                 std::string& out, std::uintmax_t max_bytes) {
  // Most files are reached without any link: read them below the root directly.
  if (const auto below = text_below(root.native(), path.native())) {
    const std::error_code error = read_file_below(root, *below, out, max_bytes);
    if (error != std::errc::too_many_symbolic_link_levels) return error;
  }
  std::error_code error;
  const std::filesystem::path canonical_root = std::filesystem::canonical(root, error);
  if (error) return error;
  const auto target = canonical_inside(canonical_root, path);
  if (!target) {
    if (!std::filesystem::exists(path, error)) return std::make_error_code(std::errc::no_such_file_or_directory);
    return std::make_error_code(std::errc::permission_denied);
  }
  return read_canonical_file(*target, out, max_bytes);
}

}  // namespace brenlo
