#include "search/shard/index_warmup.h"

#include <chrono>

#include "search/shard/local_update.h"

namespace brenlo::search {

void run_index_warmup() {
  const auto start = std::chrono::steady_clock::now();
  const auto offline = resolve_offline_root();
  if (!offline) return;
  for (SearchScope scope : {SearchScope::Markdown, SearchScope::Mindmap}) {
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (passed.count() > 29) break;
    (void)warm_up_local_index(open_shard_store(offline->root, scope), *offline);
  }
}

}  // namespace brenlo::search
