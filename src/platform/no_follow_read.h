// Reading files of a user's folder without letting a symbolic link lead the read elsewhere.
// Every name below a folder is resolved beneath the folder's descriptor without following a link
// (beneath.h), so a link met on the way (one that was there all along, or one swapped in after a
// check) fails the open instead of being followed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

// Opens the regular file `relative` (names joined by "/") beneath the open folder `root` for
// reading, following no link: a link on the way gives std::errc::too_many_symbolic_link_levels,
// a folder std::errc::is_a_directory, anything else that is no regular file
// std::errc::invalid_argument, ".." std::errc::permission_denied. A pipe never blocks the open.
std::expected<UniqueFd, std::error_code> open_regular_beneath(int root, std::string_view relative);

// Opens the regular file `relative` below `folder` for reading. The folder's own path is opened
// as given; below it, the errors of open_regular_beneath.
std::expected<UniqueFd, std::error_code> open_file_below(const std::filesystem::path& folder, std::string_view relative);

// Reads the regular file `relative` below `folder`, of at most `max_bytes`
// (std::errc::file_too_large beyond it, decided by the size before reading); the errors of
// open_file_below.
std::error_code read_file_below(const std::filesystem::path& folder, std::string_view relative, std::string& out,
                                std::uintmax_t max_bytes);

// Opens the regular file at a canonical (link-free) absolute path, following no link anywhere: a
// path a check has passed cannot be redirected between the check and the open.
std::expected<UniqueFd, std::error_code> open_canonical_file(const std::filesystem::path& canonical);

// Reads a canonical (link-free) absolute path as open_canonical_file opens it.
std::error_code read_canonical_file(const std::filesystem::path& canonical, std::string& out,
                                    std::uintmax_t max_bytes);

}  // namespace brenlo
