/*
 * Opens a file in two stages. The path text is first matched against the root's text, and the
 * remainder is opened below the root without resolving links. Only when the text does not match or
 * a link gets in the way are root and path made canonical and compared. Reading by size limit
 * builds on that open descriptor.
 */
#include "path_guard/contained_read.h"

#include "path_guard/path_guard.h"
#include "platform/atomic_file.h"
#include "platform/no_follow_read.h"

namespace brenlo {
namespace {

// The part of `path` below `root` when `path` is written as `root` followed by names.
std::optional<std::string_view> text_below(const std::string& root, const std::string& path) {
  std::string_view prefix = root;
  while (prefix.size() > 1 && prefix.ends_with('/')) prefix.remove_suffix(1);
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(path).substr(prefix.size());
  // The match must end at a name boundary: root "/a/b" with path "/a/bc" leaves "c" and is
  // refused, while root "/" keeps its slash, so "etc" passes.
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

std::expected<UniqueFd, std::error_code> open_file_inside(const std::filesystem::path& root,
                                                          const std::filesystem::path& path) {
  // Most files are reached without any link: open them below the root directly.
  if (const auto below = text_below(root.native(), path.native())) {
    auto file = open_file_below(root, *below);
    // Only the link error leads on to the canonical route; any other failure is final.
    if (file || file.error() != std::errc::too_many_symbolic_link_levels) return file;
  }
  std::error_code error;
  const std::filesystem::path canonical_root = std::filesystem::canonical(root, error);
  if (error) return std::unexpected(error);
  const auto target = canonical_inside(canonical_root, path);
  if (!target) {
    // canonical_inside gives nullopt for a missing path as well as an outside one, so existence
    // decides which error is reported; a dangling link counts as missing.
    if (!std::filesystem::exists(path, error)) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  return open_canonical_file(*target);
}

std::error_code read_file_inside(const std::filesystem::path& root, const std::filesystem::path& path,
                                 std::string& out, std::uintmax_t max_bytes) {
  const auto file = open_file_inside(root, path);
  if (!file) return file.error();
  return read_open_file(file->get(), out, max_bytes);
}

}  // namespace brenlo
