#include "platform/process_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <unordered_set>
#include <utility>
#include <optional>
#include <string>

#include "platform/atomic_file.h"
#include "platform/folder_stream.h"

namespace brenlo {
namespace {

constexpr const char* kProcessTable = "/proc";
constexpr std::uintmax_t kMaxStatBytes = 4096;
constexpr std::uintmax_t kMaxCommandLineBytes = 1 << 20;

// Called through syscall(): the C library's own wrapper is declared without C linkage in some
// versions of its header, so C++ code cannot link against it.
int open_process_descriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::optional<pid_t> process_id(std::string_view name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

// The parent's id from /proc/<pid>/stat; the command name before it is in parentheses and may
// hold spaces and parentheses itself, so the fields are read after the last ")".
std::optional<pid_t> parent_of(pid_t pid) {
  std::string stat;
  if (read_file(std::string(kProcessTable) + "/" + std::to_string(pid) + "/stat", stat, kMaxStatBytes)) {
    return std::nullopt;
  }
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  const auto parent_start = stat.find(' ', name_end + 2);  // after ") <state>"
  if (parent_start == std::string::npos) return std::nullopt;
  pid_t parent = 0;
  const char* first = stat.data() + parent_start + 1;
  if (std::from_chars(first, stat.data() + stat.size(), parent).ec != std::errc()) return std::nullopt;
  return parent;
}

// The program and its arguments are NUL-separated; a marker holds no NUL, so no match spans two.
bool command_line_holds(pid_t pid, std::string_view marker) {
  std::string command_line;
  if (read_file(std::string(kProcessTable) + "/" + std::to_string(pid) + "/cmdline", command_line,
                kMaxCommandLineBytes)) {
    return false;
  }
  return command_line.find(marker) != std::string::npos;
}

bool has_ended(const UniqueFd& watch) {
  pollfd ended{watch.get(), POLLIN, 0};
  return ::poll(&ended, 1, 0) != 0;
}

// Every process of the table with its parent.
std::expected<std::vector<std::pair<pid_t, pid_t>>, std::error_code> list_processes() {
  const FolderStream table = open_folder(kWorkingFolder, kProcessTable, LinkMode::Follow);
  if (!table) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::vector<std::pair<pid_t, pid_t>> processes;
  while (const dirent* entry = next_folder_entry(table)) {
    const auto pid = process_id(entry->d_name);
    const auto parent = pid ? parent_of(*pid) : std::nullopt;
    if (parent) processes.emplace_back(*pid, *parent);
  }
  return processes;
}

// This process's descendants with their parents, from the whole table.
std::expected<std::vector<std::pair<pid_t, pid_t>>, std::error_code> descendants_in_table() {
  auto all = list_processes();
  if (!all) return std::unexpected(all.error());
  std::unordered_set<pid_t> family{::getpid()};
  // A parent's id is smaller than its children's unless ids wrapped around, so the family is
  // found in few passes over the list sorted by id.
  std::ranges::sort(*all);
  for (std::size_t before = 0; before != family.size();) {
    before = family.size();
    for (const auto& [pid, parent] : *all) {
      if (family.contains(parent)) family.insert(pid);
    }
  }
  std::erase_if(*all, [&family](const std::pair<pid_t, pid_t>& process) {
    return !family.contains(process.second) || process.first == ::getpid();
  });
  return all;
}

// The direct children of `pid`: those of each of its threads, as the kernel lists them. Nullopt when
// the kernel keeps no such lists (or the process has ended).
std::optional<std::vector<pid_t>> children_of(pid_t pid) {
  const std::string threads_folder = std::string(kProcessTable) + "/" + std::to_string(pid) + "/task";
  const FolderStream threads = open_folder(kWorkingFolder, threads_folder.c_str(), LinkMode::Follow);
  if (!threads) return std::nullopt;
  std::vector<pid_t> children;
  bool listed = false;
  while (const dirent* entry = next_folder_entry(threads)) {
    if (!process_id(entry->d_name)) continue;
    std::string list;
    // A thread that ended meanwhile has no list; its children went to another parent.
    if (read_file(threads_folder + "/" + entry->d_name + "/children", list, kMaxStatBytes * 16)) continue;
    listed = true;
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = std::min(list.find(' ', at), list.size());
      if (const auto child = process_id(std::string_view(list).substr(at, end - at))) children.push_back(*child);
      at = end + 1;
    }
  }
  if (!listed) return std::nullopt;
  return children;
}

// This process's descendants with their parents, found from its own children down: a few reads,
// where the whole table would cost one per process of the machine, at every check of a watch
// that runs several times a second. Without the kernel's children lists, the table is read.
std::expected<std::vector<std::pair<pid_t, pid_t>>, std::error_code> list_descendants() {
  std::vector<std::pair<pid_t, pid_t>> family;
  std::vector<pid_t> parents{::getpid()};
  while (!parents.empty()) {
    const pid_t parent = parents.back();
    parents.pop_back();
    const auto children = children_of(parent);
    if (!children) {
      if (parent == ::getpid()) return descendants_in_table();
      continue;  // ended meanwhile
    }
    for (const pid_t child : *children) {
      family.emplace_back(child, parent);
      parents.push_back(child);
    }
  }
  return family;
}

// The descendants `wanted` (given a process and its parent) whose command line holds `marker`.
std::expected<std::vector<WatchedProcess>, std::error_code> watch_processes(
    std::string_view marker, const std::function<bool(pid_t pid, pid_t parent)>& wanted) {
  auto all = list_descendants();
  if (!all) return std::unexpected(all.error());
  std::vector<WatchedProcess> watches;
  for (const auto& [pid, parent] : *all) {
    if (!wanted(pid, parent)) continue;
    // The parent is checked again once the descriptor is held: a process that ended in between
    // may have left its id to another process, which the descriptor would then name.
    UniqueFd watch(open_process_descriptor(pid));
    if (watch && command_line_holds(pid, marker) && parent_of(pid) == parent) watches.push_back({pid, std::move(watch)});
  }
  return watches;
}

}  // namespace

std::expected<std::vector<WatchedProcess>, std::error_code> watch_child_processes(std::string_view marker) {
  const pid_t self = ::getpid();
  return watch_processes(marker, [self](pid_t, pid_t parent) { return parent == self; });
}

std::expected<std::vector<WatchedProcess>, std::error_code> watch_descendant_processes(std::string_view marker) {
  return watch_processes(marker, [](pid_t, pid_t) { return true; });
}

std::optional<std::uint64_t> resident_bytes(const WatchedProcess& process) {
  std::string statm;
  if (read_file(std::string(kProcessTable) + "/" + std::to_string(process.pid) + "/statm", statm, kMaxStatBytes)) {
    return std::nullopt;
  }
  // "<size> <resident> ...", in pages.
  const auto resident_at = statm.find(' ');
  if (resident_at == std::string::npos) return std::nullopt;
  std::uint64_t pages = 0;
  const char* first = statm.data() + resident_at + 1;
  if (std::from_chars(first, statm.data() + statm.size(), pages).ec != std::errc()) return std::nullopt;
  // Read before this check: a figure read after the process ended could be another's.
  if (has_ended(process.watch)) return std::nullopt;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

bool end_watched_process(const UniqueFd& watch) {
  return ::syscall(SYS_pidfd_send_signal, watch.get(), SIGKILL, nullptr, 0) == 0;
}

}  // namespace brenlo
