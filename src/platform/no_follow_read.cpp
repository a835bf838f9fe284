/*
 * Opens and reads regular files by names resolved beneath a folder's descriptor. The calls build
 * on each other: the canonical forms turn an absolute path into one relative to "/",
 * open_file_below opens the starting folder, and open_regular_beneath does the lookup and checks
 * the file's type.
 */
#include "platform/no_follow_read.h"

#include <fcntl.h>

#include "platform/atomic_file.h"
#include "platform/beneath.h"
#include "platform/file_system.h"

namespace brenlo {

std::expected<UniqueFd, std::error_code> open_regular_beneath(int root, std::string_view relative) {
  // O_NONBLOCK: a pipe under a note's name must not hold the reader; a regular file reads the same.
  auto file = open_beneath(root, relative, O_RDONLY | O_NONBLOCK);
  if (!file) return file;
  // The type is read from the descriptor, not the path, so it describes the very file that is
  // returned, even if the name is replaced meanwhile.
  const auto info = open_file_info(file->get());
  if (!info) return std::unexpected(info.error());
  if (info->kind == FileKind::Folder) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (info->kind != FileKind::Regular) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  return file;
}

std::expected<UniqueFd, std::error_code> open_file_below(const std::filesystem::path& folder, std::string_view relative) {
  // The root descriptor is needed for the lookup alone and closes on return; the opened file does
  // not depend on it.
  const UniqueFd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::unexpected(last_system_error());
  return open_regular_beneath(root.get(), relative);
}

std::error_code read_file_below(const std::filesystem::path& folder, std::string_view relative, std::string& out,
                                std::uintmax_t max_bytes) {
  const auto file = open_file_below(folder, relative);
  if (!file) return file.error();
  return read_open_file(file->get(), out, max_bytes);
}

std::expected<UniqueFd, std::error_code> open_canonical_file(const std::filesystem::path& canonical) {
  const std::string& text = canonical.native();
  if (!text.starts_with('/')) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  // "/data/a.txt" becomes "data/a.txt" beneath "/", so every name in the path is held to the
  // no-link rule.
  return open_file_below("/", std::string_view(text).substr(1));
}

std::error_code read_canonical_file(const std::filesystem::path& canonical, std::string& out,
                                    std::uintmax_t max_bytes) {
  const auto file = open_canonical_file(canonical);
  if (!file) return file.error();
  return read_open_file(file->get(), out, max_bytes);
}

}  // namespace brenlo
