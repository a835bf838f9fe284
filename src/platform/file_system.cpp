/*
 * Wraps the system's file calls so that a failure comes back as a std::error_code and a new
 * descriptor comes back already owned by a UniqueFd. The metadata calls pass their status and
 * filled struct stat through stat_result, the opening calls pass their descriptor through opened.
 * Both helpers read errno, so no other call may come between a failed call and them. The two
 * reading functions share one process-wide counter, which file_reads_so_far reports.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace brenlo {
namespace {

// Relaxed order is enough for this count, since no other data is published through it.
std::atomic<std::uint64_t> content_reads{0};

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return FileKind::Other;
}

FileTime time_of(const timespec& time) {
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

FileInfo info_of(const struct stat& info) {
  // The mask drops the file type bits, which `kind` already carries: st_mode 0100644 gives
  // permissions 0644.
  return {.kind = kind_of(info.st_mode),
          .size = static_cast<std::uint64_t>(info.st_size),
          .permissions = static_cast<unsigned>(info.st_mode & 07777),
          .modified = time_of(info.st_mtim),
          .changed = time_of(info.st_ctim),
          .device = static_cast<std::uint64_t>(info.st_dev),
          .inode = static_cast<std::uint64_t>(info.st_ino)};
}

std::expected<FileInfo, std::error_code> stat_result(int status, const struct stat& info) {
  if (status != 0) return std::unexpected(last_system_error());
  return info_of(info);
}

std::expected<UniqueFd, std::error_code> opened(int fd) {
  // Descriptor 0 is valid, so only a negative value means failure.
  if (fd < 0) return std::unexpected(last_system_error());
  return UniqueFd(fd);
}

}  // namespace

std::error_code last_system_error() { return {errno, std::generic_category()}; }

std::expected<FileInfo, std::error_code> file_info(const std::filesystem::path& path, LinkMode links) {
  struct stat info {};
  const int status = links == LinkMode::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  return stat_result(status, info);
}

std::expected<FileInfo, std::error_code> file_info_at(int folder, const char* name, LinkMode links) {
  struct stat info {};
  const int flags = links == LinkMode::Follow ? 0 : AT_SYMLINK_NOFOLLOW;
  // `info` is passed by reference, so stat_result sees it as the call filled it, whichever
  // argument is evaluated first.
  return stat_result(::fstatat(folder, name, &info, flags), info);
}

std::expected<FileInfo, std::error_code> open_file_info(int fd) {
  struct stat info {};
  return stat_result(::fstat(fd, &info), info);
}

bool descriptor_allows_writing(int fd) {
  // The descriptor's entry in /proc leads to the open file itself, whatever its name leads to now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_EACCESS judges by the effective user and group, as an open would; without it the real ones
  // would count.
  if (::faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) != 0) return false;
  const auto info = open_file_info(fd);
  // Mode 0444 has none of the 0222 bits and gives false, while 0644 keeps 0200 and gives true.
  return info && (info->permissions & 0222) != 0;
}

bool names_regular_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool is_executable_file(const std::filesystem::path& path) {
  const auto info = file_info(path);
  // The kind is tested as well because X_OK on a folder only means that it may be searched.
  return info && info->kind == FileKind::Regular && ::access(path.c_str(), X_OK) == 0;
}

std::error_code create_folder(const std::filesystem::path& path, unsigned mode) {
  return create_folder_at(AT_FDCWD, path.c_str(), mode);
}

std::error_code create_folder_at(int folder, const char* name, unsigned mode) {
  if (::mkdirat(folder, name, static_cast<mode_t>(mode)) != 0) return last_system_error();
  return {};
}

std::error_code remove_file(const std::filesystem::path& path) { return remove_file_at(AT_FDCWD, path.c_str()); }

std::error_code remove_file_at(int folder, const char* name) {
  // Without AT_REMOVEDIR in the flags, unlinkat refuses a folder.
  if (::unlinkat(folder, name, 0) != 0) return last_system_error();
  return {};
}

std::expected<UniqueFd, std::error_code> open_for_reading(const std::filesystem::path& path) {
  return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::expected<UniqueFd, std::error_code> open_folder_handle(const std::filesystem::path& path) {
  return opened(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::expected<UniqueFd, std::error_code> reopen_folder(int folder) {
  // Opening "." makes a new open file with its own listing position, which a dup would share. It
  // can also be listed when `folder` itself was opened with O_PATH.
  return opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::expected<std::size_t, std::error_code> read_some(int fd, std::span<char> buffer) {
  // Counted once per call, before the loop: a retry after a signal adds nothing, a failed read
  // still counts.
  content_reads.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

std::expected<std::size_t, std::error_code> read_some_at(int fd, std::span<std::uint8_t> buffer,
                                                         std::uint64_t offset) {
  content_reads.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    // A write may take only part: of 10 bytes with 4 written, the next round sends the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::uint64_t file_reads_so_far() { return content_reads.load(std::memory_order_relaxed); }

}  // namespace brenlo
