// The search over the 64 shards of a store: every entry whose key is wanted is matched on its
// stored text, and every matching file is ranked (the best max_results are kept, and a cut is
// reported). Shards are read through the cache and matched on a few worker threads; no file of
// the repository is opened.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_set>

#include "lib/app_error.h"
#include "search/hit_ranking.h"
#include "search/matcher/matcher.h"
#include "search/shard/shard_store.h"

namespace brenlo::search {

using KeySet = std::unordered_set<std::string_view>;

struct ShardSearchRequest {
  SearchField field = SearchField::Line;
  const KeywordMatcher* matcher = nullptr;
  MatchOptions options;
  std::uint64_t max_results = 200;
  // The entry keys to search (the listed files whose entries are fresh); every entry when null.
  // Entries of files no longer listed, or changed since they were indexed, are left to the caller.
  const KeySet* keys = nullptr;
  // Entry keys left to the caller (files changed since they were indexed), when `keys` is null
  // and the shards hold no entry of an unlisted file; none when null or empty.
  const KeySet* passed_over = nullptr;
  // The shards to search, as the caller read them; read through the cache when null.
  const ShardSnapshot* shards = nullptr;
};

struct ShardSearchResult {
  HitRanking ranking{1};
  std::uint64_t skipped = 0;  // wanted entries recorded as skipped (their files were not indexed)
};

// Fails only when a worker thread cannot be started.
Result<ShardSearchResult> search_shards(const ShardStore& store, const ShardSearchRequest& request);

}  // namespace brenlo::search
