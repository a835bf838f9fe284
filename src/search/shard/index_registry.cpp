/*
 * Keeps a dirty flag and a last-use time for each root and scope, and runs a detached thread that
 * periodically writes held shards and refreshes the indexes that are due. Callers set the flag and
 * the time; the thread collects the due items under the registry mutex and works on them after
 * releasing it. A second mutex guards the two callback slots, which are copied out before being
 * called, so neither mutex is held during slow work.
 */
#include "search/shard/index_registry.h"

#include <map>
#include <mutex>
#include <thread>

#include "search/shard/local_update.h"

namespace brenlo::search {
namespace {

struct RegistryEntry {
  // Empty until the first touch; a dirty entry without it is due at once.
  std::optional<MonotonicTime> last_used;
  bool dirty = false;
};

struct IndexRegistry {
  std::mutex mutex;
  std::map<std::pair<std::string, SearchScope>, RegistryEntry> entries;
};

void index_maintenance_loop();

IndexRegistry& registry() {
  // Never destroyed: the maintenance thread uses it until the process ends.
  static IndexRegistry* instance = [] {
    auto* created = new IndexRegistry();
    // The thread calls registry() too, through take_due_index_items; initialization of a local
    // static makes it wait there until this lambda has returned.
    std::thread(index_maintenance_loop).detach();
    return created;
  }();
  return *instance;
}

// Slots set once by setup; read by the maintenance thread and the search.
std::mutex slots_mutex;
OnlineIndexMaintainer online_maintainer;
std::function<void(bool)> rebuild_notifier;

void index_maintenance_loop() {
  for (;;) {
    std::this_thread::sleep_for(kMaintenancePeriod);
    write_held_shards();
    // The list is a snapshot, so an index marked dirty during this work is picked up by a later
    // pass.
    for (const IndexMaintenanceItem& item : take_due_index_items(std::chrono::steady_clock::now())) {
      maintain_local_index(item);
    }
  }
}

}  // namespace

void ensure_index_registry() { registry(); }

void mark_index_dirty(const std::string& root, SearchScope scope) {
  IndexRegistry& reg = registry();
  std::lock_guard lock(reg.mutex);
  // Creates the entry when it is new. Several marks before a pass lead to one run.
  reg.entries[{root, scope}].dirty = true;
}

void touch_index_entry(const std::string& root, SearchScope scope) {
  IndexRegistry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.entries[{root, scope}].last_used = std::chrono::steady_clock::now();
}

std::vector<IndexMaintenanceItem> take_due_index_items(MonotonicTime now) {
  IndexRegistry& reg = registry();
  std::vector<IndexMaintenanceItem> due;
  std::lock_guard lock(reg.mutex);
  for (auto& [key, entry] : reg.entries) {
    if (!entry.dirty) continue;
    // The cast drops fractions: 119.9 s counts as 119 and waits, 120.0 s is due. A touch later
    // than `now` gives a negative difference and waits too.
    if (entry.last_used &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *entry.last_used) < kMaintenanceIdle) {
      continue;
    }
    // Cleared before the work, so a mark that arrives during the run sets it again and is not
    // lost.
    entry.dirty = false;
    due.push_back({key.first, key.second});
  }
  return due;
}

void maintain_local_index(const IndexMaintenanceItem& item) {
  const auto offline = resolve_offline_root();
  if (offline && offline->root == item.root) {
    // Failures and a full store leave nothing behind: the index waits for the next search.
    (void)warm_up_local_index(open_shard_store(item.root, item.scope), *offline);
    return;
  }
  OnlineIndexMaintainer maintainer;
  {
    std::lock_guard lock(slots_mutex);
    maintainer = online_maintainer;
  }
  if (maintainer) maintainer(item.root, item.scope);
}

void set_online_index_maintainer(OnlineIndexMaintainer maintainer) {
  std::lock_guard lock(slots_mutex);
  // The first non-empty function stays; later calls change nothing.
  if (!online_maintainer) online_maintainer = std::move(maintainer);
}

void set_index_rebuild_notifier(std::function<void(bool)> notifier) {
  std::lock_guard lock(slots_mutex);
  if (!rebuild_notifier) rebuild_notifier = std::move(notifier);
}

void notify_index_rebuild(bool finished) {
  std::function<void(bool)> notifier;
  {
    std::lock_guard lock(slots_mutex);
    notifier = rebuild_notifier;
  }
  // The callback is told whether a rebuild is running, the opposite of `finished`: false at the
  // start becomes true.
  if (notifier) notifier(!finished);
}

}  // namespace brenlo::search
