#include "platform/no_follow_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace brenlo {
namespace {

// The names of `relative` (joined by "/"); empty names and "." are no steps.
std::vector<std::string> names_of(std::string_view relative) {
  std::vector<std::string> names;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view name = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (!name.empty() && name != ".") names.emplace_back(name);
  }
  return names;
}

// Why the folder `name` of `parent` did not open. A link asked to be a folder fails as "not a
// folder"; it is told apart, so that callers see every link on the way alike.
std::error_code folder_open_error(int parent, const std::string& name) {
  const std::error_code error = last_system_error();
  if (error == std::errc::not_a_directory &&
      file_info_at(parent, name.c_str(), LinkMode::NoFollow).value_or(FileInfo{}).kind == FileKind::SymbolicLink) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return error;
}

}  // namespace

std::error_code read_file_below(const std::filesystem::path& folder, std::string_view relative, std::string& out,
                                std::uintmax_t max_bytes) {
  const std::vector<std::string> names = names_of(relative);
  if (names.empty()) return std::make_error_code(std::errc::is_a_directory);
  // ".." would climb out of the folder the read is confined to.
  if (std::find(names.begin(), names.end(), "..") != names.end()) {
    return std::make_error_code(std::errc::permission_denied);
  }
  UniqueFd current(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) return last_system_error();
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int inner = ::openat(current.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return folder_open_error(current.get(), names[i]);
    current.reset(inner);
  }
  // O_NONBLOCK: a pipe under a note's name must not hold the reader; a regular file reads the same.
  const UniqueFd file(
      ::openat(current.get(), names.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return last_system_error();
  const auto info = open_file_info(file.get());
  if (!info) return info.error();
  if (info->kind == FileKind::Folder) return std::make_error_code(std::errc::is_a_directory);
  if (info->kind != FileKind::Regular) return std::make_error_code(std::errc::invalid_argument);
  return read_open_file(file.get(), out, max_bytes);
}

std::error_code read_canonical_file(const std::filesystem::path& canonical, std::string& out,
                                    std::uintmax_t max_bytes) {
  const std::string& text = canonical.native();
  if (!text.starts_with('/')) return std::make_error_code(std::errc::invalid_argument);
  return read_file_below("/", std::string_view(text).substr(1), out, max_bytes);
}

}  // namespace brenlo
