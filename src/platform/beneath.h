// A folder handle beneath a root: paths below an open folder (the root) are resolved from its
// descriptor without following any symbolic link and without leaving it, whatever another program
// does to the tree meanwhile. A link anywhere on the way fails the call
// (std::errc::too_many_symbolic_link_levels) instead of being followed, and ".." is refused
// (std::errc::permission_denied), so a check made on a path and the operation on it cannot come
// apart: the operation reaches the entry that was checked, or fails.
//
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS resolves where the kernel has it; where it
// does not (ENOSYS), each name is opened from its parent's descriptor with O_NOFOLLOW. Operations
// on an entry (create, replace, remove, rename) act on its name in the open handle of the folder
// holding it (open_parent_beneath and the *_at functions of file_system.h and atomic_file.h).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

// Opens the folder at the canonical absolute path `root` as the handle of a root, following no
// link on the way (a canonical path has none: a link there now was swapped in).
std::expected<UniqueFd, std::error_code> open_root_folder(const std::filesystem::path& root);

// Opens `relative` (names joined by "/"; empty or "." names the root itself) beneath the open
// folder `root` with the open(2) `flags` (O_CLOEXEC and O_NOFOLLOW are added; `mode` serves
// O_CREAT). A final link fails as any other.
std::expected<UniqueFd, std::error_code> open_beneath(int root, std::string_view relative, int flags,
                                                      unsigned mode = 0);

// The same, always by the name-by-name walk that stands in for openat2 where the kernel lacks it.
std::expected<UniqueFd, std::error_code> open_beneath_by_walk(int root, std::string_view relative, int flags,
                                                              unsigned mode = 0);

// An entry below a root, held as the open folder that contains it and its name there.
struct EntryBeneath {
  UniqueFd folder;  // a handle for the *at calls (O_PATH): it reads nothing
  std::string name;
};

// Opens the folder holding the last name of `relative` beneath `root`. A relative path without a
// name (the root itself) gives std::errc::invalid_argument.
std::expected<EntryBeneath, std::error_code> open_parent_beneath(int root, std::string_view relative);

// Opens the folder `relative` beneath `root` (a handle as open_parent_beneath gives), creating
// the folders on the way that are missing with `mode` less the umask. Folders made stay when a
// later name fails; a name taken by something other than a folder gives
// std::errc::not_a_directory.
std::expected<UniqueFd, std::error_code> make_folders_beneath(int root, std::string_view relative, unsigned mode);

}  // namespace brenlo
