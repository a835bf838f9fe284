// An advisory lock held on a lock file, across processes: flock(LOCK_EX) on the file, which is
// created (mode 0600) when missing and never removed, so that every process locks the same inode.
// The lock is released when the FileLock is destroyed, or by the system when the process ends.
//
// flock locks belong to the open file: two FileLocks on one path exclude each other even inside
// one process, so a caller that may hold one already must not take a second (it would wait forever).
#pragma once

#include <expected>
#include <filesystem>
#include <utility>
#include <system_error>

#include "platform/unique_fd.h"

namespace brenlo {

class FileLock {
 public:
  // Blocks until the exclusive lock on `lock_path` is held. Fails with the system's error when the
  // file cannot be opened or created.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& lock_path);

  // Moving hands the lock over; destroying the holder releases it (closing the only descriptor
  // of the open file releases its flock).
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

 private:
  explicit FileLock(UniqueFd file) : file_(std::move(file)) {}
  UniqueFd file_;
};

}  // namespace brenlo
