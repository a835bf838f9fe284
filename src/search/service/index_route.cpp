#include "search/service/search_routes.h"

#include <mutex>

#include "search/shard/entry_builder.h"
#include "search/shard/index_registry.h"
#include "search/shard/local_update.h"
#include "search/shard/shard_search.h"
#include "search/worker_threads.h"

namespace brenlo::search {

std::optional<std::string> try_read_local_text(const std::string& path, std::uint64_t cap) {
  CappedRead read = read_file_capped(path, std::min(cap, kPerFileCap));
  if (read.kind != CappedRead::Kind::Text) return std::nullopt;
  return std::move(read.text);
}

namespace {

// Reads and matches the stale files on a few worker threads, with no hit limit and no deadline.
Result<void> scan_stale_files(const RouteInput& input, const std::vector<std::size_t>& stale, RouteOutput& output) {
  if (stale.empty()) return {};
  std::mutex merge_mutex;
  const unsigned workers = worker_count(stale.size());
  return run_workers(workers, [&](unsigned k) {
    HitRanking ranking(input.query.max_results);
    std::uint64_t skipped = 0;
    for (std::size_t i = k; i < stale.size(); i += workers) {
      const IndexFileRecord& record = input.records[stale[i]];
      const std::optional<std::string> text = try_read_local_text(record.path, input.query.max_file_bytes);
      if (!text) {
        ++skipped;
        continue;
      }
      if (auto hit = match_listed_entry(input.query.field, record, MatchText{*text, std::nullopt}, input.matcher,
                                        input.options)) {
        ranking.offer(std::move(*hit));
      }
    }
    std::lock_guard lock(merge_mutex);
    output.ranking.merge(std::move(ranking));
    output.skipped += skipped;
  });
}

}  // namespace

Result<RouteOutput> run_index_route(const RouteInput& input) {
  const LocalCacheDirs dirs = local_cache_dirs(input.root.root);
  const ShardStore store = open_shard_store(dirs.root, input.scope);
  std::vector<std::size_t> stale = stale_local_entries(store, input.records);
  if (stale.size() > kInlineUpdateLimit) {
    mark_index_dirty(dirs.root, input.scope);
  } else {
    // Nothing stale but more entries than files: entries of removed files are dropped.
    const bool needs_update = !stale.empty() || shard_store_stats(store).entries > input.records.size();
    // Another update of this store running now is left to finish; this search does not wait.
    if (needs_update && update_local_shards(store, input.records, UpdateWait::SkipWhenBusy, &stale)) {
      stale = stale_local_entries(store, input.records);
    }
  }
  touch_index_entry(dirs.root, input.scope);

  // The shards answer for the files whose entries are fresh; the stale ones are read below, so
  // that an edit shows at once and an old entry never answers for a changed or removed file.
  KeySet fresh_keys;
  fresh_keys.reserve(input.records.size());
  for (const IndexFileRecord& record : input.records) fresh_keys.insert(record.relative_path);
  for (std::size_t index : stale) fresh_keys.erase(input.records[index].relative_path);

  ShardSearchRequest request{input.query.field, &input.matcher, input.options, input.query.max_results,
                             &fresh_keys};
  auto searched = search_shards(store, request);
  if (!searched) return fail(searched.error());
  RouteOutput output{std::move(searched->ranking), searched->skipped};
  if (auto scanned = scan_stale_files(input, stale, output); !scanned) return fail(scanned.error());
  return output;
}

}  // namespace brenlo::search
