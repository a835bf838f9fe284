#include "platform/atomic_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace brenlo {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".tmp-%d-%u", static_cast<int>(::getpid()), counter++);
  std::filesystem::path temp = target;
  temp += suffix;
  return temp;
}

}  // namespace

std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  mode_t mode = 0666;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;

  const std::filesystem::path temp = temporary_sibling(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, content);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = last_error();
  if (error) ::unlink(temp.c_str());
  return error;
}

std::error_code create_file_exclusively(const std::filesystem::path& target, std::string_view content) {
  // Write the content beside the target first, then link it into place without replacing, so that
  // a reader never sees a half-written new file.
  const std::filesystem::path temp = temporary_sibling(target);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, content);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error) error = rename_no_replace(temp, target);
  if (error) ::unlink(temp.c_str());
  return error;
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // The file system cannot rename without replacing: a hard link refuses an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  ::unlink(from.c_str());
  return {};
}

std::error_code read_file(const std::filesystem::path& path, std::string& out, std::uintmax_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code error;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = last_error();
  } else if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
    error = std::make_error_code(std::errc::file_too_large);
  } else {
    out.clear();
    out.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        error = last_error();
        break;
      }
      if (got == 0) break;
      if (out.size() + static_cast<std::size_t>(got) > max_bytes) {
        error = std::make_error_code(std::errc::file_too_large);
        break;
      }
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return error;
}

}  // namespace brenlo
