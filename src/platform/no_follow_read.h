// Reading files of a user's folder without letting a symbolic link lead the read elsewhere.
// Every name below a folder is opened relative to its parent's descriptor with O_NOFOLLOW, so a
// link met on the way (one that was there all along, or one swapped in after a check) fails the
// open instead of being followed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace brenlo {

// Reads the regular file `relative` (names joined by "/") below `folder`, of at most `max_bytes`
// (std::errc::file_too_large beyond it, decided by the size before reading). The folder's own
// path is opened as given; no link below it is followed: a link on the way gives
// std::errc::too_many_symbolic_link_levels, something other than a regular file
// std::errc::invalid_argument (folders: is_a_directory).
std::error_code read_file_below(const std::filesystem::path& folder, std::string_view relative, std::string& out,
                                std::uintmax_t max_bytes);

// Reads a canonical (link-free) absolute path, following no link anywhere: a path a check has
// passed cannot be redirected between the check and the read.
std::error_code read_canonical_file(const std::filesystem::path& canonical, std::string& out,
                                    std::uintmax_t max_bytes);

}  // namespace brenlo
