// Keeping a stored file that could not be read: it is moved aside, beside itself, instead of being
// overwritten or dropped, so that the user can still repair it by hand.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace brenlo {

// Renames `path` to "<path>.damaged-<UTC stamp>" ("-2", "-3", ... appended when that name is
// taken), never over another file. Answers the kept file's name (without its folder).
std::expected<std::string, std::error_code> keep_damaged_file(const std::filesystem::path& path);

}  // namespace brenlo
