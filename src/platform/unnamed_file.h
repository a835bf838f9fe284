// Files that have no name: made in the temporary folder ($TMPDIR, else /tmp), open for reading
// and writing, closed on exec. No other program can open one by a name, so what is written to it
// stays as written; it is gone, space and all, with its last descriptor.
#pragma once

#include <expected>
#include <string_view>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

// A new, empty unnamed file; the system's error when the folder has none to give (a file system
// without unnamed files, a full disk, no permission).
std::expected<UniqueFd, std::error_code> create_unnamed_file();

// A new unnamed file holding `bytes`, its position at their end.
std::expected<UniqueFd, std::error_code> unnamed_file_holding(std::string_view bytes);

}  // namespace brenlo
