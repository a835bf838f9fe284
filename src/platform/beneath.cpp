/*
 * Resolves slash-separated paths against an already open folder and hands back an owned descriptor
 * or the error. Each relative path is first split into plain names, and ".." among them is refused
 * before a path holding it reaches the kernel. open_beneath passes the rejoined names to the
 * kernel in one call and falls back to walk_beneath, which keeps one folder handle at a time. The
 * functions for roots, parents and folder creation are built on open_beneath, and the root
 * descriptor passed in stays the caller's.
 */
#include "platform/beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_system.h"

namespace brenlo {
namespace {

// The names of `relative`; empty names and "." are no steps.
std::vector<std::string> names_below(std::string_view relative) {
  // "a//b/" gives "a", then an empty name that is dropped, then "b". Without a slash, substr up to
  // npos takes the whole rest and the loop ends.
  std::vector<std::string> names;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view name = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    if (!name.empty() && name != ".") names.emplace_back(name);
  }
  return names;
}

std::string joined_names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "/") + name;
  // The kernel refuses an empty path, so no names become ".", the root itself.
  return out.empty() ? "." : out;
}

// Call it straight after the open: on failure the error is taken from errno.
std::expected<UniqueFd, std::error_code> held_descriptor(int fd) {
  if (fd < 0) return std::unexpected(last_system_error());
  return UniqueFd(fd);
}

// Why the folder `name` of `parent` did not open. A link asked to be a folder fails as "not a
// folder"; it is told apart, so that callers see every link on the way alike.
std::error_code open_error_of(int parent, const std::string& name) {
  // Taken first, because looking at the entry below may overwrite errno.
  const std::error_code error = last_system_error();
  if (error == std::errc::not_a_directory &&
      file_info_at(parent, name.c_str(), LinkMode::NoFollow).value_or(FileInfo{}).kind == FileKind::SymbolicLink) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return error;
}

// For "a/b/c", opens "a" from the root and "b" from "a" as bare handles, then "c" from "b". The
// caller's flags and mode apply to "c" alone, so O_CREAT never creates a folder on the way.
// `flags` must already hold O_NOFOLLOW.
std::expected<UniqueFd, std::error_code> walk_beneath(int root, const std::vector<std::string>& names, int flags,
                                              unsigned mode) {
  if (names.empty()) return held_descriptor(::openat(root, ".", flags, static_cast<mode_t>(mode)));
  UniqueFd current;
  int folder = root;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const int inner = ::openat(folder, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) return std::unexpected(open_error_of(folder, names[i]));
    // The previous folder is let go only now that the next is open. `root` is never put in
    // `current`, so it stays open.
    current.reset(inner);
    folder = current.get();
  }
  const int fd = ::openat(folder, names.back().c_str(), flags, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(open_error_of(folder, names.back()));
  return UniqueFd(fd);
}

// Compares whole names: "a..b" passes, while "a/../b" is refused even though it would end inside
// the root.
bool climbs_out(const std::vector<std::string>& names) { return std::ranges::find(names, "..") != names.end(); }

}  // namespace

std::expected<UniqueFd, std::error_code> open_root_folder(const std::filesystem::path& root) {
  const std::string& text = root.native();
  if (!text.starts_with('/')) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  UniqueFd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!top) return std::unexpected(last_system_error());
  // "/srv/data" is opened as "srv/data" beneath "/", so links are refused from the first name on;
  // "/" alone leaves an empty path, which opens "/" itself.
  return open_beneath(top.get(), std::string_view(text).substr(1), O_PATH | O_DIRECTORY);
}

std::expected<UniqueFd, std::error_code> open_beneath(int root, std::string_view relative, int flags,
                                                      unsigned mode) {
  const std::vector<std::string> names = names_below(relative);
  if (climbs_out(names)) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  flags |= O_CLOEXEC | O_NOFOLLOW;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // openat2, unlike openat, rejects a mode given without O_CREAT.
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const std::string path = joined_names(names);
  const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
  if (fd >= 0) return UniqueFd(static_cast<int>(fd));
  // A final link asked to be a folder fails as "not a folder"; the walk, as safe, tells it apart.
  if (errno != ENOSYS && errno != ENOTDIR) return std::unexpected(last_system_error());
  // The walk starts again from `root`; a plain file where a folder is needed still ends as
  // not_a_directory.
  return walk_beneath(root, names, flags, mode);
}

std::expected<UniqueFd, std::error_code> open_beneath_by_walk(int root, std::string_view relative, int flags,
                                                              unsigned mode) {
  const std::vector<std::string> names = names_below(relative);
  if (climbs_out(names)) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  return walk_beneath(root, names, flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

// "a/b/c" gives the folder "a/b" and the name "c"; a single name gives the root folder. The last
// name is not looked up, so it need not exist.
std::expected<EntryBeneath, std::error_code> open_parent_beneath(int root, std::string_view relative) {
  std::vector<std::string> names = names_below(relative);
  if (names.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
  std::string name = std::move(names.back());
  names.pop_back();
  // The last name never reaches open_beneath, which checks the others, so it is checked here.
  if (name == "..") return std::unexpected(std::make_error_code(std::errc::permission_denied));
  auto folder = open_beneath(root, joined_names(names), O_PATH | O_DIRECTORY);
  if (!folder) return std::unexpected(folder.error());
  return EntryBeneath{std::move(*folder), std::move(name)};
}

std::expected<UniqueFd, std::error_code> make_folders_beneath(int root, std::string_view relative, unsigned mode) {
  const std::vector<std::string> names = names_below(relative);
  // Checked for the whole path up front, so a refused path creates no folders.
  if (climbs_out(names)) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  // A handle of its own on the root, which is also the result when there are no names.
  auto current = open_beneath(root, ".", O_PATH | O_DIRECTORY);
  for (const std::string& name : names) {
    if (!current) return current;
    // An existing entry is accepted here whatever its kind; the open that follows fails if it is a
    // link or not a folder.
    if (::mkdirat(current->get(), name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return std::unexpected(last_system_error());
    }
    current = open_beneath(current->get(), name, O_PATH | O_DIRECTORY);
  }
  return current;
}

}  // namespace brenlo
