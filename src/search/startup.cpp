/*
 * Connects the index services to the application when it starts, and gives held shards a bounded
 * time to reach the disk when it ends.
 */
#include "search/startup.h"

#include <malloc.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "search/shard/index_registry.h"
#include "search/shard/local_update.h"
#include "search/shard/remote_index.h"

namespace brenlo::search {

// In glibc, setting this threshold also stops the automatic growth of the mmap threshold, so one
// call fixes both.
void keep_heaps_compact() {
  constexpr int kTrimThresholdBytes = 128 * 1024;  // the allocator's own default
  ::mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

void start_search_services(AppContext& app) {
  keep_heaps_compact();
  ensure_index_registry();
  set_online_index_maintainer(maintain_online_index);
  if (app.shell == nullptr) return;
  ShellServices* shell = app.shell;
  // The callback captures the shell pointer, not app, so the shell must outlive the notifier.
  set_index_rebuild_notifier([shell](bool rebuilding) {
    if (shell->emit_to_all) shell->emit_to_all("search-index-rebuild", Json(rebuilding));
  });
}

bool write_held_shards_before_exit(std::chrono::milliseconds budget) {
  struct Writing {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  // Shared with the writer, which may outlive this call when the budget runs out.
  const auto writing = std::make_shared<Writing>();
  // Detached because joining would wait past the budget.
  std::thread([writing] {
    write_held_shards();
    std::lock_guard lock(writing->mutex);
    writing->done = true;
    writing->ended.notify_all();
  }).detach();
  std::unique_lock lock(writing->mutex);
  // The predicate also covers a writer that finished before this wait began, whose notification
  // nobody heard.
  return writing->ended.wait_for(lock, budget, [&] { return writing->done; });
}

}  // namespace brenlo::search
