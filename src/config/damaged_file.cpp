#include "config/damaged_file.h"

#include "lib/timestamp.h"
#include "platform/atomic_file.h"

namespace brenlo {

std::expected<std::string, std::error_code> keep_damaged_file(const std::filesystem::path& path) {
  // "20260131T080509Z": a UTC stamp that is safe in a file name on every system.
  const std::string base = path.string() + ".damaged-" + format_utc_file_stamp(now_unix_seconds());
  std::string kept = base;
  std::error_code error = rename_no_replace(path, kept);
  for (int attempt = 2; error == std::errc::file_exists && attempt < 100; ++attempt) {
    kept = base + "-" + std::to_string(attempt);
    error = rename_no_replace(path, kept);
  }
  if (error) return std::unexpected(error);
  return std::filesystem::path(kept).filename().string();
}

}  // namespace brenlo
