// The process-wide cache of parsed shards: at most 128 (both scopes of one root), each kept with
// the size and time its file had when it was read, and dropped when the file no longer has them.
// The oldest load or save is evicted first; a lookup that hits does not refresh an entry.
// The lock is held only for lookups and changes, never while a file is read or parsed.
#pragma once

#include <cstdint>
#include <string>

#include "search/shard/shard_store.h"

namespace brenlo::search {

inline constexpr std::size_t kShardCacheCapacity = 128;

struct ShardCacheKey {
  std::string root;
  SearchScope scope = SearchScope::Markdown;
  unsigned shard = 0;
  bool operator==(const ShardCacheKey&) const = default;
};

// The cached shard when its recorded stamp equals `stamp`. A cached shard with another stamp is
// dropped.
SharedShard shard_cache_find(const ShardCacheKey& key, const FileStamp& stamp);

void shard_cache_put(const ShardCacheKey& key, const FileStamp& stamp, SharedShard shard);

// Drops every cached shard of one store.
void shard_cache_evict_store(const std::string& root, SearchScope scope);

}  // namespace brenlo::search
