/*
 * Opens a lock file and waits for an exclusive flock on it, the descriptor then moving into the
 * returned FileLock.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

namespace brenlo {

std::expected<FileLock, std::error_code> FileLock::acquire(const std::filesystem::path& lock_path) {
  UniqueFd file(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return std::unexpected(std::error_code(errno, std::generic_category()));
  // A signal that interrupts the wait restarts it.
  while (::flock(file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  return FileLock(std::move(file));
}

}  // namespace brenlo
