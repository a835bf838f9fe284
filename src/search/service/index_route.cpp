#include "search/service/search_routes.h"

#include <mutex>

#include "search/shard/entry_builder.h"
#include "search/shard/index_registry.h"
#include "search/shard/local_update.h"
#include "search/shard/remote_index.h"
#include "search/shard/shard_search.h"
#include "search/worker_threads.h"

namespace brenlo::search {

std::optional<std::string> try_read_local_text(const std::string& root, const std::string& path, std::uint64_t cap) {
  CappedRead read = read_file_capped(root, path, std::min(cap, kPerFileCap));
  if (read.kind != CappedRead::Kind::Text) return std::nullopt;
  return std::move(read.text);
}

std::optional<std::string> read_listed_text(const RouteInput& input, const IndexFileRecord& record,
                                            std::uint64_t cap) {
  if (input.online != nullptr) return try_fetch_remote_text(*input.online, record.path, cap);
  return try_read_local_text(input.offline->root, record.path, cap);
}

namespace {

// Reads and matches the stale files on a few worker threads, with no hit limit and no deadline.
Result<void> scan_stale_files(const RouteInput& input, const std::vector<std::size_t>& stale, RouteOutput& output) {
  if (stale.empty()) return {};
  std::mutex merge_mutex;
  const unsigned workers = scan_worker_count(input, stale.size());
  return run_workers(workers, [&](unsigned k) {
    HitRanking ranking(input.query.max_results);
    std::uint64_t skipped = 0;
    for (std::size_t i = k; i < stale.size(); i += workers) {
      const IndexFileRecord& record = input.records[stale[i]];
      const std::optional<std::string> text = read_listed_text(input, record, input.query.max_file_bytes);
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

// Brings a local root's index up to date as far as one search affords; answers the files still
// stale.
std::vector<std::size_t> refresh_local_index(const RouteInput& input, const ShardStore& store) {
  std::vector<std::size_t> stale = stale_local_entries(store, input.records);
  if (stale.size() > kInlineUpdateLimit) {
    mark_index_dirty(store.root, input.scope);
    return stale;
  }
  // Nothing stale but more entries than files: entries of removed files are dropped.
  const bool needs_update = !stale.empty() || shard_store_stats(store).entries > input.records.size();
  // Another update of this store running now is left to finish; this search does not wait.
  if (needs_update && update_local_shards(store, input.records, UpdateWait::SkipWhenBusy, &stale)) {
    stale = stale_local_entries(store, input.records);
  }
  return stale;
}

// The same for a remote project's copy, which is first reconciled with the listing. A copy that
// must be rebuilt whole is rebuilt now, in the foreground, with the windows told before and after.
std::vector<std::size_t> refresh_online_index(const RouteInput& input, const ShardStore& store) {
  RemoteSearchTarget& target = *input.online;
  const ReconcileOutcome outcome = reconcile_remote_index(store, input.records);
  const std::uint64_t entries = shard_store_stats(store).entries;
  std::vector<std::size_t> stale = stale_remote_entries(store, target, input.records);
  std::optional<IndexUpdateReport> report;
  if (outcome == ReconcileOutcome::FullRebuild) {
    notify_index_rebuild(false);
    report = update_remote_shards(store, target, input.records, UpdateWait::Wait);
    notify_index_rebuild(true);
  } else if (stale.size() > kInlineUpdateLimit) {
    mark_index_dirty(store.root, input.scope);
  } else if (!stale.empty() || outcome == ReconcileOutcome::TrimmedExtra || entries > input.records.size()) {
    report = update_remote_shards(store, target, input.records, UpdateWait::SkipWhenBusy);
  } else if (outcome == ReconcileOutcome::Incremental) {
    record_remote_index_count(store.root, input.scope, entries);
  }
  if (report) {
    stale = stale_remote_entries(store, target, input.records);
    record_remote_index_count(store.root, input.scope,
                              remote_count_after_update(store, *report, input.records.size()));
  }
  return stale;
}

}  // namespace

Result<RouteOutput> run_index_route(const RouteInput& input, const LocalCacheDirs& index) {
  const ShardStore store = open_shard_store(index.root, input.scope);
  const std::vector<std::size_t> stale =
      input.online != nullptr ? refresh_online_index(input, store) : refresh_local_index(input, store);
  touch_index_entry(index.root, input.scope);

  // The shards answer for the files whose entries are fresh; the stale ones are read below, so
  // that an edit shows at once and an old entry never answers for a changed or removed file.
  KeySet fresh_keys;
  fresh_keys.reserve(input.records.size());
  for (const IndexFileRecord& record : input.records) fresh_keys.insert(record.relative_path);
  for (const std::size_t position : stale) fresh_keys.erase(input.records[position].relative_path);

  ShardSearchRequest request{input.query.field, &input.matcher, input.options, input.query.max_results,
                             &fresh_keys};
  auto searched = search_shards(store, request);
  if (!searched) return fail(searched.error());
  RouteOutput output{std::move(searched->ranking), searched->skipped};
  if (auto scanned = scan_stale_files(input, stale, output); !scanned) return fail(scanned.error());
  return output;
}

}  // namespace brenlo::search
