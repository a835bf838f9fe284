// An advisory lock held on a lock file, across processes: flock(LOCK_EX) on the file, which is
// created (mode 0600) when missing and never removed, so that every process locks the same inode.
// The lock is released when the FileLock is destroyed, or by the system when the process ends.
//
// flock locks belong to the open file: two FileLocks on one path exclude each other even inside
// one process, so a caller that may hold one already must not take a second (it would wait forever).
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

namespace brenlo {

class FileLock {
 public:
  // Blocks until the exclusive lock on `lock_path` is held. Fails with the system's error when the
  // file cannot be opened or created.
  static std::expected<FileLock, std::error_code> acquire(const std::filesystem::path& lock_path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace brenlo
