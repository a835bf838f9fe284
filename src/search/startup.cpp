#include "search/startup.h"

#include <malloc.h>

#include "search/shard/index_registry.h"
#include "search/shard/remote_index.h"

namespace brenlo::search {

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
  set_index_rebuild_notifier([shell](bool rebuilding) {
    if (shell->emit_to_all) shell->emit_to_all("search-index-rebuild", Json(rebuilding));
  });
}

}  // namespace brenlo::search
