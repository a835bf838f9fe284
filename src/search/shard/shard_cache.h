// The process-wide cache of parsed shards: at most 128 (both scopes of one root), each kept with
// the stamp its file had when it was read or written, and dropped when the file no longer has it.
// A shard changed in memory and not written yet is held: it is kept with the stamp the file had
// when the change began (nothing when there was no file), and answers while the file keeps it.
// The oldest load, save or change is evicted first; a lookup that hits does not refresh an entry.
// The lock is held only for lookups and changes, never while a file is read or parsed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/shard/shard_store.h"

namespace brenlo::search {

inline constexpr std::size_t kShardCacheCapacity = 128;

struct ShardCacheKey {
  std::string root;
  SearchScope scope = SearchScope::Markdown;
  unsigned shard = 0;
  bool operator==(const ShardCacheKey&) const = default;
};

// The cached version of shard `key` when its recorded stamp equals `stamp` (the file's stamp now,
// nothing when it has no file). A cached shard with another stamp is dropped.
std::optional<ShardVersion> shard_cache_find(const ShardCacheKey& key, const std::optional<FileStamp>& stamp);

// Caches a version in place of any earlier one of the key. A version with a shard and no stamp
// must be held.
void shard_cache_put(const ShardCacheKey& key, ShardVersion version);

// The held versions of one store, by shard number.
std::vector<std::pair<unsigned, ShardVersion>> shard_cache_held(const std::string& root, SearchScope scope);

// The stores (root and scope) that have held versions.
std::vector<std::pair<std::string, SearchScope>> shard_cache_stores_with_held();

// Records that the held `shard` of `key` was written, the file now having `stamp`. Nothing
// changes when the key no longer holds that shard (a newer version replaced it, or the cache
// dropped it).
void shard_cache_mark_written(const ShardCacheKey& key, const SharedShard& shard, const FileStamp& stamp);

// Drops every cached shard of one store.
void shard_cache_evict_store(const std::string& root, SearchScope scope);

}  // namespace brenlo::search
