/*
 * Opens a nameless temporary file and can fill it with given bytes, passing any failure back as an
 * error code.
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>

#include <filesystem>

#include "platform/file_system.h"

namespace brenlo {

std::expected<UniqueFd, std::error_code> create_unnamed_file() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error);
  // O_TMPFILE takes the folder's path, not a file's, and needs write access in the mode.
  UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(last_system_error());
  return file;
}

std::expected<UniqueFd, std::error_code> unnamed_file_holding(std::string_view bytes) {
  auto file = create_unnamed_file();
  if (!file) return file;
  // On failure the descriptor's owner closes the partly written file.
  if (const auto written = write_all(file->get(), bytes)) return std::unexpected(written);
  return file;
}

}  // namespace brenlo
