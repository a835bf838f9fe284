#include "search/shard/shard_cache.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace brenlo::search {
namespace {

struct CachedShard {
  ShardCacheKey key;
  FileStamp stamp;
  SharedShard shard;
};

// With 128 entries at most, a list searched from the front is as quick as a map and keeps the
// eviction order for free.
struct ShardCache {
  std::mutex mutex;
  std::deque<CachedShard> entries;  // oldest load or save first
};

ShardCache& cache() {
  static auto* instance = new ShardCache();  // never destroyed: threads may outlive main
  return *instance;
}

auto find_entry(std::deque<CachedShard>& entries, const ShardCacheKey& key) {
  return std::find_if(entries.begin(), entries.end(), [&](const CachedShard& e) { return e.key == key; });
}

}  // namespace

SharedShard shard_cache_find(const ShardCacheKey& key, const FileStamp& stamp) {
  SharedShard stale;  // released after the lock
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  const auto found = find_entry(entries, key);
  if (found == entries.end()) return nullptr;
  if (found->stamp == stamp) return found->shard;
  stale = std::move(found->shard);
  entries.erase(found);
  return nullptr;
}

void shard_cache_put(const ShardCacheKey& key, const FileStamp& stamp, SharedShard shard) {
  std::vector<SharedShard> released;  // freed after the lock
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  if (auto found = find_entry(entries, key); found != entries.end()) {
    released.push_back(std::move(found->shard));
    entries.erase(found);
  }
  entries.push_back({key, stamp, std::move(shard)});
  while (entries.size() > kShardCacheCapacity) {
    released.push_back(std::move(entries.front().shard));
    entries.pop_front();
  }
}

void shard_cache_evict_store(const std::string& root, SearchScope scope) {
  std::vector<SharedShard> released;
  std::lock_guard lock(cache().mutex);
  auto& entries = cache().entries;
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->key.root == root && it->key.scope == scope) {
      released.push_back(std::move(it->shard));
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace brenlo::search
