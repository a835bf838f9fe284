#include "search/service/search_routes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

void mark_timed_out(RouteOutput& output) {
  output.timed_out = true;
  output.early_stopped = true;
}

// Reads and matches the stale files on a few worker threads, with no hit limit. Past the deadline
// (when one is given) the files not yet read count in skipped and the output is marked timed out.
Result<void> scan_stale_files(const RouteInput& input, const std::vector<std::size_t>& stale,
                              std::optional<Clock::time_point> deadline, RouteOutput& output) {
  if (stale.empty()) return {};
  std::mutex merge_mutex;
  std::atomic<bool> timed_out{false};
  const unsigned workers = scan_worker_count(input, stale.size());
  auto scanned = run_workers(workers, [&](unsigned k) {
    HitRanking ranking(input.query.max_results);
    std::uint64_t skipped = 0;
    for (std::size_t i = k; i < stale.size(); i += workers) {
      if (deadline && (timed_out.load(std::memory_order_relaxed) || Clock::now() > *deadline)) {
        timed_out.store(true, std::memory_order_relaxed);
        ++skipped;
        continue;
      }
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
  if (timed_out.load()) mark_timed_out(output);
  return scanned;
}

// What the refresh of a local root's index leaves for the search.
struct LocalRefresh {
  std::vector<std::size_t> stale;  // the files still stale
  // When the shards hold entries of listed files only: those shards, whose every entry but those
  // of the stale files is then fresh.
  std::optional<ShardSnapshot> only_listed;
};

std::uint64_t entry_count(const ShardSnapshot& shards) {
  std::uint64_t entries = 0;
  for (const SharedShard& shard : shards) entries += shard ? shard->files.size() : 0;
  return entries;
}

bool has_entry(const ShardSnapshot& shards, const std::string& key) {
  const SharedShard& shard = shards[shard_for_key(key)];
  return shard && shard->files.contains(key);
}

// Whether `checked` holds entries of the listed `records` only. A local listing names each file
// once and a shard each key once; every listed file that is not `stale` has an entry, so when the
// entries are as many as the listed files that have one, no other entry is there.
bool holds_only_listed(const ShardSnapshot& checked, const std::vector<IndexFileRecord>& records,
                       const std::vector<std::size_t>& stale) {
  const auto without_entry = static_cast<std::uint64_t>(std::count_if(
      stale.begin(), stale.end(), [&](std::size_t position) { return !has_entry(checked, records[position].relative_path); }));
  return entry_count(checked) + without_entry == records.size();
}

LocalRefresh refresh_result(std::vector<std::size_t> stale, ShardSnapshot checked,
                            const std::vector<IndexFileRecord>& records) {
  if (!holds_only_listed(checked, records, stale)) return {std::move(stale), std::nullopt};
  return {std::move(stale), std::move(checked)};
}

// The refresh after an update of `stale` (positions in `records`), which wrote or held no entry
// of any other file: only these are stamped again. The other files were fresh before the update
// and keep their entries. `checked` is what the update started from; when the update had no entry
// of a removed file to drop, only the shards of the stale files changed, and only those are read.
LocalRefresh refresh_after_update(const ShardStore& store, const std::vector<IndexFileRecord>& records,
                                  const ListingCheck& update, ShardSnapshot checked) {
  std::vector<IndexFileRecord> subset;
  subset.reserve(update.stale.size());
  for (const std::size_t position : update.stale) subset.push_back(records[position]);
  std::vector<std::size_t> still_stale;
  if (update.only_listed_entries) {
    for (const IndexFileRecord& record : subset) {
      const unsigned n = shard_for_key(record.relative_path);
      checked[n] = get_shard(store, n);
    }
    still_stale = stale_entries_in(checked, subset, local_index_source(store));
  } else {
    still_stale = stale_local_entries(store, subset, &checked);
  }
  std::vector<std::size_t> remaining;
  for (const std::size_t k : still_stale) remaining.push_back(update.stale[k]);
  return refresh_result(std::move(remaining), std::move(checked), records);
}

// Brings a local root's index up to date as far as one search affords. The shards an inline
// update changes are held in memory and written by the maintenance thread: the search answers
// from them without waiting for the disk.
LocalRefresh refresh_local_index(const RouteInput& input, const ShardStore& store) {
  ShardSnapshot checked;
  std::vector<std::size_t> stale = stale_local_entries(store, input.records, &checked);
  // Nothing stale but more entries than files: entries of removed files are dropped.
  const bool needs_update = !stale.empty() || entry_count(checked) > input.records.size();
  if (stale.size() > kInlineUpdateLimit) mark_index_dirty(store.root, input.scope);
  if (stale.size() > kInlineUpdateLimit || !needs_update) {
    return refresh_result(std::move(stale), std::move(checked), input.records);
  }
  // When the shards hold entries of listed files only, the update has no entry of a removed file
  // to look for.
  const bool only_listed = holds_only_listed(checked, input.records, stale);
  ListingCheck known{std::move(stale), only_listed};
  // Another update of this store running now is left to finish; this search does not wait. That
  // update may work from a listing taken before this one, so the maintenance thread comes back to
  // the store: otherwise the entry of a file removed meanwhile would stay until another search.
  if (!update_local_shards(store, input.records, UpdateWait::SkipWhenBusy, &known, ShardWriting::Held)) {
    mark_index_dirty(store.root, input.scope);
    if (!only_listed) return {std::move(known.stale), std::nullopt};
    return {std::move(known.stale), std::move(checked)};
  }
  return refresh_after_update(store, input.records, known, std::move(checked));
}

// What the refresh of a remote project's copy leaves for the search.
struct OnlineRefresh {
  std::vector<std::size_t> stale;  // the files still stale
  bool store_full = false;         // the copy reached its size cap: the stale files are not fetched
  bool deadline_passed = false;
};

// The same for a remote project's copy, which is first reconciled with the listing. A copy that
// must be rebuilt whole is rebuilt now, in the foreground, with the windows told before and after.
// Fetching stops at the deadline; the rest is left to the maintenance thread.
OnlineRefresh refresh_online_index(const RouteInput& input, const ShardStore& store, Clock::time_point deadline) {
  RemoteSearchTarget& target = *input.online;
  const ReconcileOutcome outcome = reconcile_remote_index(store, input.records);
  const std::uint64_t entries = shard_entry_count(store);
  OnlineRefresh refresh{stale_remote_entries(store, target, input.records)};
  std::optional<IndexUpdateReport> report;
  if (outcome == ReconcileOutcome::FullRebuild) {
    notify_index_rebuild(false);
    report = update_remote_shards(store, target, input.records, UpdateWait::Wait, deadline);
    notify_index_rebuild(true);
  } else if (refresh.stale.size() > kInlineUpdateLimit) {
    mark_index_dirty(store.root, input.scope);
  } else if (!refresh.stale.empty() || outcome == ReconcileOutcome::TrimmedExtra || entries > input.records.size()) {
    report = update_remote_shards(store, target, input.records, UpdateWait::SkipWhenBusy, deadline);
  } else if (outcome == ReconcileOutcome::Incremental) {
    record_remote_index_count(store.root, input.scope, entries);
  }
  if (report) {
    refresh.stale = stale_remote_entries(store, target, input.records);
    record_remote_index_count(store.root, input.scope,
                              remote_count_after_update(store, *report, input.records.size()));
    refresh.deadline_passed = report->deadline_passed;
    if (report->deadline_passed) mark_index_dirty(store.root, input.scope);
  }
  refresh.store_full = !refresh.stale.empty() && shard_store_stats(store).bytes >= store.max_store_bytes;
  return refresh;
}

}  // namespace

Result<RouteOutput> run_index_route(const RouteInput& input, const LocalCacheDirs& index) {
  const ShardStore store = open_shard_store(index.root, input.scope);
  // A remote project's files cost a request each: fetching them, for the index or the search,
  // stops at the query's time-out, which counts from here.
  const Clock::time_point deadline = deadline_after(input.query.timeout_ms);
  OnlineRefresh refresh;
  std::optional<ShardSnapshot> only_listed;
  if (input.online != nullptr) {
    refresh = refresh_online_index(input, store, deadline);
  } else {
    LocalRefresh local = refresh_local_index(input, store);
    refresh.stale = std::move(local.stale);
    only_listed = std::move(local.only_listed);
  }
  const std::vector<std::size_t>& stale = refresh.stale;
  touch_index_entry(index.root, input.scope);

  // The shards answer for the files whose entries are fresh; the stale ones are read below, so
  // that an edit shows at once and an old entry never answers for a changed or removed file.
  // Shards known to hold entries of listed files only are searched whole but for the stale files'
  // entries: a set of those few keys, not of every listed file, for the search to look up.
  KeySet stale_keys;
  KeySet fresh_keys;
  if (only_listed) {
    for (const std::size_t position : stale) stale_keys.insert(input.records[position].relative_path);
  } else {
    fresh_keys.reserve(input.records.size());
    for (const IndexFileRecord& record : input.records) fresh_keys.insert(record.relative_path);
    for (const std::size_t position : stale) fresh_keys.erase(input.records[position].relative_path);
  }
  ShardSearchRequest request{input.query.field,
                             &input.matcher,
                             input.options,
                             input.query.max_results,
                             only_listed ? nullptr : &fresh_keys,
                             only_listed ? &stale_keys : nullptr,
                             only_listed ? &*only_listed : nullptr};
  auto searched = search_shards(store, request);
  if (!searched) return fail(searched.error());
  RouteOutput output{std::move(searched->ranking), searched->skipped};
  if (refresh.deadline_passed) mark_timed_out(output);
  if (refresh.store_full) {
    output.skipped += stale.size();  // files the full copy could not take are not fetched again
    return output;
  }
  const std::optional<Clock::time_point> scan_deadline =
      input.online != nullptr ? std::optional(deadline) : std::nullopt;
  if (auto scanned = scan_stale_files(input, stale, scan_deadline, output); !scanned) return fail(scanned.error());
  return output;
}

}  // namespace brenlo::search
