#include "search/shard/index_warmup.h"

#include <chrono>

#include "search/shard/index_registry.h"
#include "search/shard/local_update.h"

namespace brenlo::search {

void run_index_warmup() {
  // The shards built here are held in memory, and written by the maintenance thread.
  ensure_index_registry();
  const auto start = std::chrono::steady_clock::now();
  const auto offline = resolve_offline_root();
  if (!offline) return;
  for (SearchScope scope : {SearchScope::Markdown, SearchScope::Mindmap}) {
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (passed.count() > 29) break;
    (void)warm_up_local_index(open_shard_store(offline->root, scope), *offline, ShardWriting::Held);
  }
}

}  // namespace brenlo::search
