/*
 * Keeps a local shard store in step with a remote project's listing, and records in a small JSON
 * file how many entries the store holds. Reconciling compares that recorded count with the
 * listing's length and clears the store, trims it or leaves it; the update that follows fetches
 * the stale texts and writes the shards. The count is recorded last, since the next reconcile
 * decides from it. maintain_online_index runs these steps in that order. Changes made here to the
 * shards are done under the store's write lock.
 */
#include "search/shard/remote_index.h"

#include <limits>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "lib/json.h"
#include "lib/timestamp.h"
#include "platform/atomic_file.h"
#include "search/store_locks.h"

namespace brenlo::search {
namespace {

// Upper bound, 1 MiB, on what read_remote_meta reads.
constexpr std::uint64_t kMetaMaxBytes = 1 << 20;

// Only scope and root are set; the other members keep their defaults, so callers fill in the times
// and counts.
RemoteIndexMeta new_meta(const std::string& index_root, SearchScope scope) {
  RemoteIndexMeta meta;
  meta.scope = std::string(scope_name(scope));
  meta.root = index_root;
  return meta;
}

Json meta_to_json(const RemoteIndexMeta& meta) {
  Json json = Json::object();
  json["version"] = meta.version;
  json["project"] = meta.project;
  json["scope"] = meta.scope;
  json["root"] = meta.root;
  json["file_count"] = meta.file_count;
  json["remote_count"] = meta.remote_count;
  json["generated_at"] = meta.generated_at;
  json["validated_at"] = meta.validated_at;
  json["hash_algo"] = meta.hash_algo;
  return json;
}

// Leaves `out` untouched unless the member exists with the right type. Numbers must be unsigned
// integers that fit T, so a negative, fractional or too large value is refused rather than
// narrowed.
template <typename T>
bool read_member(const Json& json, const char* key, T& out) {
  const auto found = json.find(key);
  if (found == json.end()) return false;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return false;
  } else {
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > std::numeric_limits<T>::max()) return false;
  }
  out = found->get<T>();
  return true;
}

// All or nothing: one missing or mistyped member discards the whole record. The reconcile then
// counts zero entries held, which means a full rebuild for any listing that isn't empty.
std::optional<RemoteIndexMeta> meta_from_json(const Json& json) {
  RemoteIndexMeta meta;
  const bool complete = json.is_object() && read_member(json, "version", meta.version) &&
                        read_member(json, "project", meta.project) && read_member(json, "scope", meta.scope) &&
                        read_member(json, "root", meta.root) && read_member(json, "file_count", meta.file_count) &&
                        read_member(json, "remote_count", meta.remote_count) &&
                        read_member(json, "generated_at", meta.generated_at) &&
                        read_member(json, "validated_at", meta.validated_at) &&
                        read_member(json, "hash_algo", meta.hash_algo);
  if (!complete) return std::nullopt;
  return meta;
}

// Removes the entries of unlisted files from every shard; answers how many went.
std::uint64_t trim_unlisted_entries(const ShardStore& store, const std::vector<IndexFileRecord>& listing) {
  // The views point into the strings of `listing`, which must stay unchanged while the set is in
  // use.
  std::unordered_set<std::string_view> listed;
  listed.reserve(listing.size());
  for (const IndexFileRecord& record : listing) listed.insert(record.relative_path);
  // Held across each load and save, so that no other update writes a shard between the two and has
  // its entries overwritten by this older copy.
  std::lock_guard lock(index_write_lock(IndexFiles::Shards, store.root, store.scope));
  std::uint64_t removed = 0;
  for (unsigned n = 0; n < kShardCount; ++n) {
    std::optional<ShardFile> shard = load_shard_file(store, n);
    if (!shard) continue;
    const std::size_t gone = std::erase_if(shard->files, [&](const auto& item) { return !listed.contains(item.first); });
    // A shard that lost nothing is not written again.
    if (gone == 0) continue;
    removed += gone;
    (void)save_shard(store, std::move(*shard));
  }
  return removed;
}

// The lock keeps an update from writing shards while their folder is being deleted.
void clear_for_rebuild(const ShardStore& store) {
  std::lock_guard lock(index_write_lock(IndexFiles::Shards, store.root, store.scope));
  // A folder that cannot be deleted is left: the update then refreshes whatever is stale in it.
  (void)clear_shard_store(store);
}

}  // namespace

// The scope is part of the name, so each scope of a root has its own record.
std::filesystem::path remote_meta_path(const std::string& index_root, SearchScope scope) {
  return std::filesystem::path(index_root) / ".cache" / "brenlo-search" /
         ("remote-meta-" + std::string(scope_name(scope)) + ".json");
}

// Nothing when the file can't be read, isn't valid JSON, repeats a key or lacks a member; callers
// treat all of these as having no record.
std::optional<RemoteIndexMeta> read_remote_meta(const std::string& index_root, SearchScope scope) {
  std::string text;
  if (read_file(remote_meta_path(index_root, scope), text, kMetaMaxBytes)) return std::nullopt;
  const std::optional<Json> json = parse_json_refusing_repeated_keys(text);
  if (!json) return std::nullopt;
  return meta_from_json(*json);
}

Result<void> write_remote_meta(const std::string& index_root, SearchScope scope, const RemoteIndexMeta& meta) {
  const std::filesystem::path path = remote_meta_path(index_root, scope);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // Written only once the folder exists; `error` then carries whichever of the two steps failed.
  if (!error) error = write_file_atomically(path, dump_compact(meta_to_json(meta)));
  if (error) return fail(internal_error("写入远程索引信息失败：" + error.message()));
  return {};
}

// Called after an update. An existing record keeps its other members, including generated_at,
// which is set here only when there was no record.
void record_remote_index_count(const std::string& index_root, SearchScope scope, std::uint64_t count) {
  const std::uint64_t now = now_unix_seconds();
  std::optional<RemoteIndexMeta> found = read_remote_meta(index_root, scope);
  RemoteIndexMeta meta = found ? *found : new_meta(index_root, scope);
  if (!found) meta.generated_at = now;
  meta.file_count = count;
  meta.validated_at = now;
  (void)write_remote_meta(index_root, scope, meta);
}

// Decides from counts alone, so equal counts give InSync even if the files differ; the update's
// own freshness check finds those. Run it before the update, as a rebuild empties the store.
ReconcileOutcome reconcile_remote_index(const ShardStore& store, const std::vector<IndexFileRecord>& listing) {
  const std::optional<RemoteIndexMeta> before = read_remote_meta(store.root, store.scope);
  const std::uint64_t held = before ? before->file_count : 0;
  const std::uint64_t listed = listing.size();
  ReconcileOutcome outcome = ReconcileOutcome::Incremental;
  // Below 95% held, in integers: with 1000 listed, 949 held gives 94900 < 95000 and rebuilds,
  // while 950 is left to the incremental update. Two zero counts fall through to InSync.
  if (held * 100 < listed * 95) {
    clear_for_rebuild(store);
    outcome = ReconcileOutcome::FullRebuild;
  } else if (held > listed) {
    (void)trim_unlisted_entries(store, listing);
    outcome = ReconcileOutcome::TrimmedExtra;
  } else if (held == listed) {
    outcome = ReconcileOutcome::InSync;
  }

  const std::uint64_t now = now_unix_seconds();
  std::optional<RemoteIndexMeta> found = read_remote_meta(store.root, store.scope);
  RemoteIndexMeta meta = found ? *found : new_meta(store.root, store.scope);
  if (!found) meta.generated_at = now;
  meta.remote_count = listed;
  meta.validated_at = now;
  if (outcome == ReconcileOutcome::FullRebuild) {
    // The store was just cleared, so until an update records a new count, another reconcile of a
    // non-empty listing rebuilds again.
    meta.file_count = 0;
    meta.generated_at = now;
  }
  (void)write_remote_meta(store.root, store.scope, meta);
  return outcome;
}

// Both functions hold references, so `store` and `target` must outlive the source and every update
// using it.
IndexSource remote_index_source(const ShardStore& store, RemoteSearchTarget& target) {
  return {
      [&target](const IndexFileRecord& record) { return lookup_listing_stamp(target, record.path); },
      [&store, &target](const IndexFileRecord& record, TextArena&) {
        // The entry gets its size and time from the listing, the same place the freshness check
        // takes its stamp from, so the two can be compared later. A missing size or time becomes
        // 0.
        const std::optional<EntryStamp> stamp = lookup_listing_stamp(target, record.path);
        const std::uint64_t size = stamp ? stamp->size : 0;
        const std::uint64_t mtime = stamp && stamp->mtime ? *stamp->mtime : 0;
        return entry_from_read(store, record, size, mtime, fetch_remote_text_blocking(target, record.path, kPerFileCap));
      },
      kRemoteBatchTextBytes,
  };
}

std::vector<std::size_t> stale_remote_entries(const ShardStore& store, RemoteSearchTarget& target,
                                              const std::vector<IndexFileRecord>& listing) {
  return stale_entries(store, listing, remote_index_source(store, target));
}

std::optional<IndexUpdateReport> update_remote_shards(const ShardStore& store, RemoteSearchTarget& target,
                                                      const std::vector<IndexFileRecord>& listing, UpdateWait wait,
                                                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  return update_shards(store, listing, remote_index_source(store, target), wait, nullptr, deadline);
}

std::uint64_t remote_count_after_update(const ShardStore& store, const IndexUpdateReport& report,
                                        std::size_t listed) {
  // An update cut short reports the listed count instead of the real one. With 1000 listed and 300
  // indexed, recording 300 would make the next reconcile clear the store and start over; recording
  // 1000 keeps those 300, and the unread files stay stale for later updates.
  return report.capacity_reached || report.deadline_passed ? listed : shard_entry_count(store);
}

void maintain_online_index(const std::string& index_root, SearchScope scope) {
  auto target = resolve_remote_search_target();
  if (!target) return;
  const std::optional<LocalCacheDirs> dirs = online_index_dir(**target);
  if (!dirs || dirs->root != index_root) return;  // only the configured project's copy is kept up
  const ShardStore store = open_shard_store(index_root, scope);
  auto listing = list_remote_files_blocking(**target, scope);
  // A failed listing ends here, before the reconcile, so it is never taken for an empty project
  // whose entries should all go.
  if (!listing) return;
  (void)reconcile_remote_index(store, *listing);
  // Without a report no update ran, and the recorded count stays as the reconcile left it.
  if (const auto report = update_remote_shards(store, **target, *listing)) {
    record_remote_index_count(index_root, scope, remote_count_after_update(store, *report, listing->size()));
  }
}

}  // namespace brenlo::search
