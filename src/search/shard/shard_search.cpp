#include "search/shard/shard_search.h"

#include <atomic>
#include <mutex>

#include "search/worker_threads.h"

namespace brenlo::search {

Result<ShardSearchResult> search_shards(const ShardStore& store, const ShardSearchRequest& request) {
  ShardSearchResult result{HitRanking(request.max_results), 0};
  if (request.matcher == nullptr || request.matcher->terms.empty()) return result;

  std::atomic<unsigned> next_shard{0};
  std::mutex merge_mutex;
  auto worker = [&](unsigned) {
    HitRanking ranking(request.max_results);
    std::uint64_t skipped = 0;
    for (unsigned n = next_shard++; n < kShardCount; n = next_shard++) {
      const SharedShard shard = get_shard(store, n);
      if (!shard) continue;
      for (const auto& [key, entry] : shard->files) {
        if (request.keys != nullptr && !request.keys->contains(key)) continue;
        if (entry.skipped) {
          ++skipped;
          continue;
        }
        const IndexFileRecord record{entry.name, entry.path, entry.relative_path};
        auto matches = match_file(request.field, record, MatchText{entry.text, entry.folds_as_ascii},
                                  *request.matcher, request.options);
        if (!matches) continue;
        ranking.offer(SearchHit{entry.path, entry.relative_path, entry.name, std::move(matches->matches),
                                matches->truncated});
      }
    }
    std::lock_guard lock(merge_mutex);
    result.ranking.merge(std::move(ranking));
    result.skipped += skipped;
  };
  if (auto started = run_workers(worker_count(kShardCount), worker); !started) {
    return fail(started.error());
  }
  return result;
}

}  // namespace brenlo::search
