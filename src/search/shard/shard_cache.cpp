/*
 * Keeps parsed shards in one process-wide list guarded by a single mutex. Callers pass in the
 * stamp they found on the file, and a lookup answers only if it equals the recorded one. A changed
 * shard is put as held, reported by the two held queries, and turned into an ordinary entry by the
 * mark-written call once its file has a new stamp.
 */
#include "search/shard/shard_cache.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace brenlo::search {
namespace {

struct CachedShard {
  ShardCacheKey key;
  ShardVersion version;
};

// With 128 entries at most, a list searched from the front is as quick as a map and keeps the
// eviction order for free.
struct ShardCache {
  std::mutex mutex;
  std::deque<CachedShard> entries;  // oldest load, save or change first
};

ShardCache& cache() {
  static auto* instance = new ShardCache();  // never destroyed: threads may outlive main
  return *instance;
}

auto find_entry(std::deque<CachedShard>& entries, const ShardCacheKey& key) {
  return std::find_if(entries.begin(), entries.end(), [&](const CachedShard& e) { return e.key == key; });
}

bool of_store(const ShardCacheKey& key, const std::string& root, SearchScope scope) {
  return key.root == root && key.scope == scope;
}

}  // namespace

std::optional<ShardVersion> shard_cache_find(const ShardCacheKey& key, const std::optional<FileStamp>& stamp) {
  // Locals are destroyed in reverse order, so declaring this before the guard lets other threads
  // in before a large shard is freed.
  SharedShard stale;  // released after the lock
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  const auto found = find_entry(entries, key);
  if (found == entries.end()) return std::nullopt;
  // Two empty stamps are equal, so a held shard without a file is found until a file appears.
  if (found->version.stamp == stamp) return found->version;
  stale = std::move(found->version.shard);
  entries.erase(found);
  return std::nullopt;
}

void shard_cache_put(const ShardCacheKey& key, ShardVersion version) {
  std::vector<SharedShard> released;  // freed after the lock
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  // Erasing first keeps keys unique and moves a replaced key to the young end.
  if (auto found = find_entry(entries, key); found != entries.end()) {
    released.push_back(std::move(found->version.shard));
    entries.erase(found);
  }
  entries.push_back({key, std::move(version)});
  // A new key on top of 128 entries makes 129, so the front one goes, held or not.
  while (entries.size() > kShardCacheCapacity) {
    released.push_back(std::move(entries.front().version.shard));
    entries.pop_front();
  }
}

std::vector<std::pair<unsigned, ShardVersion>> shard_cache_held(const std::string& root, SearchScope scope) {
  std::vector<std::pair<unsigned, ShardVersion>> held;
  std::lock_guard lock(cache().mutex);
  for (const CachedShard& entry : cache().entries) {
    // Versions are copied out in cache order, not sorted by shard number.
    if (entry.version.held && of_store(entry.key, root, scope)) held.emplace_back(entry.key.shard, entry.version);
  }
  return held;
}

std::vector<std::pair<std::string, SearchScope>> shard_cache_stores_with_held() {
  std::vector<std::pair<std::string, SearchScope>> stores;
  std::lock_guard lock(cache().mutex);
  for (const CachedShard& entry : cache().entries) {
    const std::pair<std::string, SearchScope> store{entry.key.root, entry.key.scope};
    if (entry.version.held && std::find(stores.begin(), stores.end(), store) == stores.end()) {
      stores.push_back(store);
    }
  }
  return stores;
}

void shard_cache_mark_written(const ShardCacheKey& key, const SharedShard& shard, const FileStamp& stamp) {
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  const auto found = find_entry(entries, key);
  // If a newer version was put while this one was being written, it must stay held, or its change
  // would pass for written.
  if (found == entries.end() || found->version.shard != shard) return;
  found->version.stamp = stamp;
  found->version.held = false;
}

void shard_cache_evict_store(const std::string& root, SearchScope scope) {
  std::vector<SharedShard> released;
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (of_store(it->key, root, scope)) {
      released.push_back(std::move(it->version.shard));
      // Erasing invalidates deque iterators, so the loop continues from the returned one.
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace brenlo::search
