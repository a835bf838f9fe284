#include "search/startup.h"

#include "search/shard/index_registry.h"
#include "search/shard/remote_index.h"

namespace brenlo::search {

void start_search_services(AppContext& app) {
  ensure_index_registry();
  set_online_index_maintainer(maintain_online_index);
  if (app.shell == nullptr) return;
  ShellServices* shell = app.shell;
  set_index_rebuild_notifier([shell](bool rebuilding) {
    if (shell->emit_to_all) shell->emit_to_all("search-index-rebuild", Json(rebuilding));
  });
}

}  // namespace brenlo::search
