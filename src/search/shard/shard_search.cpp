#include "search/shard/shard_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "search/worker_threads.h"

namespace brenlo::search {

namespace {

// The entry's names as a listed record; the text fields never look at them, so they are not
// copied for every entry of every search.
IndexFileRecord names_for(SearchField field, const ShardEntry& entry) {
  if (field != SearchField::Path && field != SearchField::File) return {};
  return {entry.name, entry.path, entry.relative_path};
}

// Matches the kept hits again, with snippets and heading chains, looking only at the entries that
// matched. The first pass gave the same matches without details, so the ranking stays as it was.
void add_details(const std::vector<const ShardEntry*>& matched, const ShardSearchRequest& request,
                 std::vector<SearchHit>& hits) {
  std::unordered_map<std::string_view, SearchHit*> by_path;
  for (SearchHit& hit : hits) by_path.emplace(hit.path, &hit);
  for (const ShardEntry* entry : matched) {
    const auto found = by_path.find(entry->path);
    if (found == by_path.end() || found->second->relative_path != entry->relative_path) continue;
    auto matches = match_file(request.field, names_for(request.field, *entry),
                              MatchText{entry->text, entry->folds_as_ascii}, *request.matcher, request.options);
    if (matches) found->second->matches = std::move(matches->matches);
  }
}

}  // namespace

Result<ShardSearchResult> search_shards(const ShardStore& store, const ShardSearchRequest& request) {
  ShardSearchResult result{HitRanking(request.max_results), 0};
  if (request.matcher == nullptr || request.matcher->terms.empty()) return result;

  MatchOptions ranking_options = request.options;
  ranking_options.with_details = false;
  const std::size_t most_matches = std::max<std::uint64_t>(request.options.max_per_file, 1);
  ShardSnapshot shards;  // held until the details are added
  std::vector<const ShardEntry*> matched;        // every entry that matched, for the details
  std::atomic<unsigned> next_shard{0};
  std::mutex merge_mutex;
  const KeySet* passed_over =
      request.passed_over != nullptr && !request.passed_over->empty() ? request.passed_over : nullptr;
  auto worker = [&](unsigned) {
    HitRanking ranking(request.max_results);
    std::uint64_t skipped = 0;
    std::vector<const ShardEntry*> matched_here;
    std::vector<const ShardEntry*> wanted;
    for (unsigned n = next_shard++; n < kShardCount; n = next_shard++) {
      shards[n] = request.shards != nullptr ? (*request.shards)[n] : get_shard(store, n);
      const SharedShard& shard = shards[n];
      if (!shard) continue;
      wanted.clear();
      for (const auto& [key, entry] : shard->files) {
        if (request.keys != nullptr && !request.keys->contains(key)) continue;
        if (passed_over != nullptr && passed_over->contains(key)) continue;
        if (entry.skipped) ++skipped;
        else wanted.push_back(&entry);
      }
      // In path order: of files that tie on matches, the kept ones come first, so that once a cut
      // is known the rest of a common word's files are passed over unread.
      std::sort(wanted.begin(), wanted.end(), [](const ShardEntry* a, const ShardEntry* b) { return a->path < b->path; });
      for (const ShardEntry* entry : wanted) {
        // Once a cut is known, a file that could not outrank the kept hits even with every match
        // it may hold is not matched; nor is any later one, whose path comes after it.
        if (ranking.truncated() && !ranking.would_keep(most_matches, entry->path)) break;
        auto matches = match_file(request.field, names_for(request.field, *entry),
                                  MatchText{entry->text, entry->folds_as_ascii}, *request.matcher, ranking_options);
        if (!matches) continue;
        matched_here.push_back(entry);
        ranking.offer(SearchHit{entry->path, entry->relative_path, entry->name, std::move(matches->matches),
                                matches->truncated});
      }
    }
    std::lock_guard lock(merge_mutex);
    result.ranking.merge(std::move(ranking));
    result.skipped += skipped;
    matched.insert(matched.end(), matched_here.begin(), matched_here.end());
  };
  if (auto started = run_workers(worker_count(kShardCount), worker); !started) {
    return fail(started.error());
  }
  const bool truncated = result.ranking.truncated();
  std::vector<SearchHit> kept = result.ranking.take_sorted();
  add_details(matched, request, kept);
  result.ranking = HitRanking(request.max_results);
  if (truncated) result.ranking.mark_truncated();
  for (SearchHit& hit : kept) result.ranking.offer(std::move(hit));
  return result;
}

}  // namespace brenlo::search
