#include "path_guard/file_metadata.h"

#include <algorithm>
#include <atomic>

#include "lib/parallel.h"
#include "lib/timestamp.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

// A thread takes this many files at a time, and fewer files than that are read by the caller alone.
constexpr std::size_t kFilesPerTake = 512;

}  // namespace

void read_file_metadata(int folder, const char* name, FileEntry& entry, StampMemo& memo) {
  const auto info = file_info_at(folder, name, LinkMode::NoFollow);
  if (!info) return;
  entry.size = info->size;
  if (info->modified.seconds < 0) return;
  const auto seconds = static_cast<std::uint64_t>(info->modified.seconds);
  if (memo.text.empty() || memo.seconds != seconds) memo = {seconds, format_utc_timestamp(seconds)};
  entry.modified_at = memo.text;
}

void read_files_metadata(int root, std::vector<FileEntry>& entries, std::span<const std::size_t> indexes,
                         const std::function<void()>& meanwhile) {
  std::atomic<std::size_t> next{0};
  const auto take_files = [&] {
    // A descriptor of its own for each thread: threads sharing one contend for its reference count
    // at every call. Without one, the shared descriptor serves.
    const UniqueFd own = reopen_folder(root).value_or(UniqueFd());
    const int folder = own ? own.get() : root;
    StampMemo memo;
    for (std::size_t first = next.fetch_add(kFilesPerTake); first < indexes.size();
         first = next.fetch_add(kFilesPerTake)) {
      const std::size_t end = std::min(indexes.size(), first + kFilesPerTake);
      for (std::size_t i = first; i < end; ++i) {
        FileEntry& entry = entries[indexes[i]];
        read_file_metadata(folder, entry.relative_path.c_str(), entry, memo);
      }
    }
  };
  share_work(helper_threads_for(indexes.size(), kFilesPerTake), take_files, meanwhile);
}

}  // namespace brenlo
