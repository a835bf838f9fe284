#include "path_guard/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "lib/parallel.h"
#include "lib/timestamp.h"

namespace brenlo {
namespace {

// A thread takes this many files at a time, and fewer files than that are read by the caller alone.
constexpr std::size_t kFilesPerTake = 512;

}  // namespace

void read_file_metadata(int folder, const char* name, FileEntry& entry, StampMemo& memo) {
  struct stat info {};
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  entry.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec < 0) return;
  const auto seconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  if (memo.text.empty() || memo.seconds != seconds) memo = {seconds, format_utc_timestamp(seconds)};
  entry.modified_at = memo.text;
}

void read_files_metadata(int root, std::vector<FileEntry>& entries, std::span<const std::size_t> indexes,
                         const std::function<void()>& meanwhile) {
  std::atomic<std::size_t> next{0};
  const auto take_files = [&] {
    // A descriptor of its own for each thread: threads sharing one contend for its reference count
    // at every call. Without one, the shared descriptor serves.
    const int own = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int folder = own >= 0 ? own : root;
    StampMemo memo;
    for (std::size_t first = next.fetch_add(kFilesPerTake); first < indexes.size();
         first = next.fetch_add(kFilesPerTake)) {
      const std::size_t end = std::min(indexes.size(), first + kFilesPerTake);
      for (std::size_t i = first; i < end; ++i) {
        FileEntry& entry = entries[indexes[i]];
        read_file_metadata(folder, entry.relative_path.c_str(), entry, memo);
      }
    }
    if (own >= 0) ::close(own);
  };
  share_work(helper_threads_for(indexes.size(), kFilesPerTake), take_files, meanwhile);
}

}  // namespace brenlo
