#include "platform/atomic_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder_stream.h"
#include "platform/unique_fd.h"

namespace brenlo {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

std::string temporary_sibling(std::string_view target) {
  static std::atomic<unsigned> counter{0};
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%.*s%d-%u", static_cast<int>(kTemporaryMark.size()), kTemporaryMark.data(),
                static_cast<int>(::getpid()), counter++);
  return std::string(target) + suffix;
}

// Parses the whole of `digits` as a decimal number.
template <typename Number>
std::optional<Number> whole_number(std::string_view digits) {
  Number value{};
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Whether a process of this id is running (a process of another user counts too).
bool process_is_running(int pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// Creates `name` in `folder` (it must not exist) with `content`, flushed to disk. A file created
// but not fully written is left for the caller to remove.
std::error_code write_new_file(int folder, const char* name, std::string_view content, mode_t mode) {
  UniqueFd file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!file) return last_system_error();
  std::error_code error = write_all(file.get(), content);
  if (!error && ::fsync(file.get()) != 0) error = last_system_error();
  // A close can report a write the system had put off: the data is then not known to be on disk.
  if (::close(file.release()) != 0 && !error) error = last_system_error();
  return error;
}

}  // namespace

std::optional<int> temporary_file_pid(std::string_view name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view numbers = name.substr(mark + kTemporaryMark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !whole_number<unsigned>(numbers.substr(dash + 1))) return std::nullopt;
  const std::optional<int> pid = whole_number<int>(numbers.substr(0, dash));
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

void sweep_stale_temporary_files(const std::filesystem::path& folder) {
  // Depth first from an explicit stack of open folders, as deep as the tree (no recursion): a
  // subfolder is swept before the rest of its parent.
  std::vector<FolderStream> open;
  if (FolderStream root = open_folder(kWorkingFolder, folder.c_str(), LinkMode::NoFollow)) {
    open.push_back(std::move(root));
  }
  while (!open.empty()) {
    const dirent* item = next_folder_entry(open.back());
    if (item == nullptr) {
      open.pop_back();
      continue;
    }
    const std::string_view entry = item->d_name;
    if (entry == "." || entry == ".." || entry == ".git") continue;
    const int parent = folder_descriptor(open.back());
    const auto info = file_info_at(parent, item->d_name, LinkMode::NoFollow);
    if (!info) continue;
    if (info->kind == FileKind::Folder) {
      if (FolderStream inner = open_folder(parent, item->d_name, LinkMode::NoFollow)) open.push_back(std::move(inner));
    } else if (info->kind == FileKind::Regular) {
      const std::optional<int> pid = temporary_file_pid(entry);
      if (pid && !process_is_running(*pid)) ::unlinkat(parent, item->d_name, 0);
    }
  }
}

std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  return write_file_atomically_at(AT_FDCWD, target.c_str(), content);
}

std::error_code write_file_atomically_at(int folder, const char* name, std::string_view content) {
  return write_file_atomically_at(folder, name, content, [] { return true; });
}

std::error_code write_file_atomically_at(int folder, const char* name, std::string_view content,
                                         const std::function<bool()>& may_replace) {
  // A regular file keeps its mode; a link in its place is replaced by the rename like anything
  // else, and what it leads to is not looked at.
  const auto existing = file_info_at(folder, name, LinkMode::NoFollow);
  const mode_t mode = existing && existing->kind == FileKind::Regular ? existing->permissions : 0666;

  const std::string temp = temporary_sibling(name);
  std::error_code error = write_new_file(folder, temp.c_str(), content, mode);
  if (!error && !may_replace()) error = std::make_error_code(std::errc::operation_canceled);
  if (!error && ::renameat(folder, temp.c_str(), folder, name) != 0) error = last_system_error();
  if (error) ::unlinkat(folder, temp.c_str(), 0);
  return error;
}

std::error_code create_file_exclusively(const std::filesystem::path& target, std::string_view content) {
  return create_file_exclusively_at(AT_FDCWD, target.c_str(), content);
}

std::error_code create_file_exclusively_at(int folder, const char* name, std::string_view content) {
  // Write the content beside the target first, then link it into place without replacing, so that
  // a reader never sees a half-written new file.
  const std::string temp = temporary_sibling(name);
  std::error_code error = write_new_file(folder, temp.c_str(), content, 0666);
  if (!error) error = rename_no_replace_at(folder, temp.c_str(), folder, name);
  if (error) ::unlinkat(folder, temp.c_str(), 0);
  return error;
}

std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return rename_no_replace_at(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
}

std::error_code rename_no_replace_at(int from_folder, const char* from, int to_folder, const char* to) {
  if (::syscall(SYS_renameat2, from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return last_system_error();
  // The file system cannot rename without replacing: a hard link refuses an existing name too.
  if (::linkat(from_folder, from, to_folder, to, 0) != 0) return last_system_error();
  ::unlinkat(from_folder, from, 0);
  return {};
}

std::error_code read_file(const std::filesystem::path& path, std::string& out, std::uintmax_t max_bytes) {
  const auto file = open_for_reading(path);
  if (!file) return file.error();
  return read_open_file(file->get(), out, max_bytes);
}

std::error_code read_open_file(int fd, std::string& out, std::uintmax_t max_bytes) {
  const auto info = open_file_info(fd);
  if (!info) return info.error();
  if (info->size > max_bytes) return std::make_error_code(std::errc::file_too_large);
  out.clear();
  out.reserve(static_cast<std::size_t>(info->size));
  char buffer[1 << 16];
  for (;;) {
    const auto got = read_some(fd, buffer);
    if (!got) return got.error();
    if (*got == 0) return {};
    if (out.size() + *got > max_bytes) return std::make_error_code(std::errc::file_too_large);
    out.append(buffer, *got);
  }
}

}  // namespace brenlo
