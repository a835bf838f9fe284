// The registry of the indexes searches have touched (one per root and scope): when each last
// served a search, and whether a search left it with more stale files than it updates inline.
// Creating the registry starts the maintenance thread, which lives as long as the process: every
// 2 s it writes the shards that searches changed in memory (write_held_shards), then brings up to
// date each index marked dirty that has served no search for 120 s, a local one through
// warm_up_local_index, any other through the online maintainer once one is set.
//
// Start-up (called by the shell's setup): ensure_index_registry(), and start_index_warmup() when
// the splash window exists.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "search/search_types.h"

namespace brenlo::search {

using MonotonicTime = std::chrono::steady_clock::time_point;

inline constexpr auto kMaintenancePeriod = std::chrono::seconds(2);
inline constexpr auto kMaintenanceIdle = std::chrono::seconds(120);

// Creates the registry and starts the maintenance thread, once per process.
void ensure_index_registry();

// Marks an index as needing the maintenance thread (a search found 31 or more stale files).
void mark_index_dirty(const std::string& root, SearchScope scope);

// Records that the index served a search now.
void touch_index_entry(const std::string& root, SearchScope scope);

struct IndexMaintenanceItem {
  std::string root;
  SearchScope scope = SearchScope::Markdown;
  bool operator==(const IndexMaintenanceItem&) const = default;
};

// The entries due at `now` (dirty, and unused for at least 120 whole seconds), with their dirty
// flag cleared before any work. One pass of the maintenance thread starts with this.
std::vector<IndexMaintenanceItem> take_due_index_items(MonotonicTime now);

// One maintenance run; never fails. A root that is the configured offline root is updated here;
// any other goes to the online maintainer when one is set.
void maintain_local_index(const IndexMaintenanceItem& item);

// The background refresh of a remote project's index, set once by setup.
using OnlineIndexMaintainer = std::function<void(const std::string& root, SearchScope scope)>;
void set_online_index_maintainer(OnlineIndexMaintainer maintainer);

// Tells the windows that a search rebuilds a remote index in the foreground (the event
// "search-index-rebuild": true as it starts, false when it has ended). Set once by setup; until
// then notify_index_rebuild does nothing.
void set_index_rebuild_notifier(std::function<void(bool rebuilding)> notifier);
void notify_index_rebuild(bool finished);

}  // namespace brenlo::search
