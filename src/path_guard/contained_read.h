// Reading the files of a listed folder tree as the path guard would allow them: a symbolic link
// whose target lies inside the tree's root is read like its target, one that leads out of the
// root is not read at all. Reads go through descriptors that follow no link, so a link swapped in
// after a listing or a check cannot lead a read out of the root either.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

// The canonical path of `path` when it exists and lies inside `canonical_root` (equal to it or
// below it); nullopt otherwise.
std::optional<std::filesystem::path> canonical_inside(const std::filesystem::path& canonical_root,
                                                      const std::filesystem::path& path);

// Opens the regular file `path`, which names a file below `root`, for reading. A path that leads
// out of the root once its links are followed gives std::errc::permission_denied; otherwise the
// errors of open_file_below.
std::expected<UniqueFd, std::error_code> open_file_inside(const std::filesystem::path& root,
                                                          const std::filesystem::path& path);

// Reads the file open_file_inside opens, of at most `max_bytes` (std::errc::file_too_large beyond it).
std::error_code read_file_inside(const std::filesystem::path& root, const std::filesystem::path& path,
                                 std::string& out, std::uintmax_t max_bytes);

}  // namespace brenlo
